#include "sql/parser.hpp"

#include <cstring>
#include <new>

#include "sql/parser_internal.hpp"

namespace vesk::sql {

// ---------------------------------------------------------------------------
// Identifiers and names

// Snowflake's positional column of a staged file or table: t.$1.
bool Parser::positional_column(const Token& t) const noexcept {
    return t.kind == Tok::Placeholder && t.length > 1 && src_[t.offset] == '$' && src_[t.offset + 1] >= '0' &&
           src_[t.offset + 1] <= '9';
}

// At a "." before plain digits written against it: ClickHouse's tuple element by
// position (p.2, f(x).1, arr[1].2). The lexer reads ".5" as a number where an operand
// begins, so the dot here always follows an operand; "t.1.5" and "t.1e3" stay errors.
bool Parser::tuple_index_follows() const noexcept {
    const Token& dot = peek();
    const Token& t = peek(1);
    if (t.kind != Tok::Number || t.offset != dot.offset + 1) return false;
    for (std::size_t i = 0; i < t.length; ++i) {
        char c = src_[t.offset + i];
        if (c < '0' || c > '9') return false;
    }
    return true;
}

Ident Parser::ident_of(const Token& t) {
    Ident id;
    id.pos = t.pos();
    std::string_view s = text(t);
    if (t.kind == Tok::Word || t.kind == Tok::Placeholder) {
        id.value = s;
        return id;
    }
    char quote = s[0];
    id.quote = static_cast<QuoteStyle>(t.sub);
    std::string_view inner = s.substr(1, s.size() - 2);
    if (t.flags & kTokDoubledQuote) {
        char* out = static_cast<char*>(arena_.allocate(inner.size(), 1));
        std::size_t n = 0;
        for (std::size_t i = 0; i < inner.size(); ++i) {
            out[n++] = inner[i];
            if (inner[i] == quote) ++i;  // the second quote of a pair
        }
        id.value = std::string_view(out, n);
    } else {
        id.value = inner;
    }
    return id;
}

Ident Parser::take_ident() {
    Ident id = ident_of(peek());
    advance();
    return id;
}

// A name where a name is required: a quoted identifier or a word that is not
// reserved at the start of an expression.
Ident Parser::parse_ident(std::string_view what) {
    const Token& t = peek();
    if (t.kind == Tok::QuotedIdent || (t.kind == Tok::Word && !reserved_in_expression(t.kw))) return take_ident();
    fail_expected(what);
}

// After AS: any word or quoted identifier.
Ident Parser::parse_alias_after_as() {
    if (is_name_token(peek())) return take_ident();
    fail_expected("an identifier");
}

// A column alias after AS: a name, or a plain string ('total').
Ident Parser::parse_column_alias_after_as() {
    const Token& t = peek();
    if (t.kind == Tok::String && t.sub == static_cast<std::uint8_t>(LiteralKind::String)) return string_ident();
    return parse_alias_after_as();
}

// A plain string used as a name: its value is kept as written between the quotes.
Ident Parser::string_ident() {
    const Token& t = peek();
    Ident id;
    id.pos = t.pos();
    id.quote = QuoteStyle::Single;
    std::string_view s = text(t);
    id.value = s.substr(1, s.size() - 2);
    advance();
    return id;
}

// first ("." name)*: a dotted name whose first part is already taken.
NodeList<Ident> Parser::dotted_name(Ident first) {
    if (!at(Tok::Dot)) {
        // One part, the common case: the list a one-item end_list would give, without
        // the scratch stack.
        Ident* item = static_cast<Ident*>(arena_.allocate(sizeof(Ident), alignof(Ident)));
        std::memcpy(static_cast<void*>(item), &first, sizeof(Ident));
        return NodeList<Ident>(item, 1);
    }
    std::size_t mark = begin_list();
    push_item(first);
    while (at(Tok::Dot) && (is_name_token(peek(1)) || positional_column(peek(1)))) {
        advance();
        push_item(take_ident());
    }
    return end_list<Ident>(mark);
}

// ( ident, ident, ... )
NodeList<Ident> Parser::parse_paren_ident_list() {
    expect(Tok::LParen);
    NodeList<Ident> idents = parse_comma_list<Ident>([&] { return parse_ident(); });
    expect(Tok::RParen);
    return idents;
}

// ( ident, ... ) or one ident; `parens` says which.
NodeList<Ident> Parser::parse_ident_or_paren_ident_list(bool& parens) {
    if (!at(Tok::LParen)) return one_item_list(parse_ident());
    parens = true;
    return parse_paren_ident_list();
}

// May the token at the cursor be a column alias written without AS?
bool Parser::at_bare_column_alias() const noexcept {
    const Token& t = peek();
    if (t.kind == Tok::QuotedIdent) return true;
    if (t.kind != Tok::Word) return false;
    if (!reserved_for_column_alias(t.kw)) return !at_transform_format();
    // FILTER takes "(" after a call; before anything else it names the column
    // (Spark: select name filter from region).
    if (t.kw == Kw::FILTER) return peek(1).kind != Tok::LParen;
    return keyword_alias_at_end(t);
}

// A clause word at the very end of a statement or a parenthesised query begins no
// clause there, so it is an alias (select 1 limit, from t pivot, from x qualify).
bool Parser::keyword_alias_at_end(const Token& t) const noexcept {
    switch (t.kw) {
        case Kw::LIMIT:
        case Kw::OFFSET:
        case Kw::QUALIFY:
        case Kw::PIVOT:
        case Kw::UNPIVOT:
        case Kw::FETCH: {
            Tok next = peek(1).kind;
            return next == Tok::End || next == Tok::Semicolon || next == Tok::RParen;
        }
        default:
            return false;
    }
}

// The qualifier of a qualified wildcard (a.b.*, as qualified_wildcard_prefix found
// it) through its star; gives the star's position.
Pos Parser::take_qualified_wildcard(NodeList<Ident>& qualifier) {
    qualifier = dotted_name(take_ident());
    expect(Tok::Dot);
    Pos star = peek().pos();
    expect(Tok::Star);
    return star;
}

// A query one level deeper, then its ")".
const Query* Parser::parse_nested_query_and_close() {
    const Query* query;
    {
        Nest nest(*this);
        query = parse_query();
    }
    expect(Tok::RParen);
    return query;
}

}  // namespace vesk::sql
