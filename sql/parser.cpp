#include "sql/parser.hpp"

#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <string>
#include <vector>

#include "sql/lexer.hpp"

namespace vesk::sql {

// The parser unwinds with this on the first fault; parse() turns it into a value.
struct ParseFailure {
    std::string message;
};

namespace {

// Binding powers of the infix operators, lowest first.
constexpr int kPrecOr = 5;
constexpr int kPrecXor = 6;
constexpr int kPrecAnd = 10;
constexpr int kPrecNot = 15;
constexpr int kPrecIs = 17;
constexpr int kPrecCmp = 20;
constexpr int kPrecOther = 25;
constexpr int kPrecAdd = 30;
constexpr int kPrecMul = 40;
constexpr int kPrecCaret = 50;
constexpr int kPrecAt = 55;
constexpr int kPrecUnary = 60;
constexpr int kPrecPostfix = 70;

// Keywords that never start an identifier expression: they end or continue a clause.
bool reserved_in_expression(Kw k) {
    switch (k) {
        case Kw::ALL:
        case Kw::AND:
        case Kw::AS:
        case Kw::BETWEEN:
        case Kw::DISTINCT:
        case Kw::ELSE:
        case Kw::END:
        case Kw::EXCEPT:
        case Kw::FROM:
        case Kw::GLOB:
        case Kw::GROUP:
        case Kw::HAVING:
        case Kw::ILIKE:
        case Kw::IN:
        case Kw::INNER:
        case Kw::INTERSECT:
        case Kw::INTO:
        case Kw::IS:
        case Kw::JOIN:
        case Kw::LIKE:
        case Kw::LIMIT:
        case Kw::NATURAL:
        case Kw::ON:
        case Kw::OR:
        case Kw::ORDER:
        case Kw::QUALIFY:
        case Kw::REGEXP:
        case Kw::RLIKE:
        case Kw::SELECT:
        case Kw::SIMILAR:
        case Kw::THEN:
        case Kw::UNION:
        case Kw::USING:
        case Kw::WHEN:
        case Kw::WHERE:
        case Kw::WINDOW:
        case Kw::WITH:
        case Kw::XOR:
            return true;
        default:
            return false;
    }
}

// Keywords that cannot be a column alias written without AS.
bool reserved_for_column_alias(Kw k) {
    if (reserved_in_expression(k)) return true;
    switch (k) {
        case Kw::ANTI:
        case Kw::APPLY:
        case Kw::ASC:
        case Kw::ASOF:
        case Kw::CLUSTER:
        case Kw::COLLATE:
        case Kw::CONNECT:
        case Kw::CROSS:
        case Kw::DESC:
        case Kw::DISTRIBUTE:
        case Kw::DIV:
        case Kw::ESCAPE:
        case Kw::FETCH:
        case Kw::FILTER:
        case Kw::FOR:
        case Kw::FULL:
        case Kw::IGNORE:
        case Kw::ISNULL:
        case Kw::LATERAL:
        case Kw::LEFT:
        case Kw::MINUS:
        case Kw::NOT:
        case Kw::NOTNULL:
        case Kw::NULLS:
        case Kw::OFFSET:
        case Kw::OUTER:
        case Kw::OVER:
        case Kw::PIVOT:
        case Kw::POSITIONAL:
        case Kw::PREWHERE:
        case Kw::RESPECT:
        case Kw::RETURNING:
        case Kw::RIGHT:
        case Kw::SEMI:
        case Kw::SETTINGS:
        case Kw::SORT:
        case Kw::STRAIGHT_JOIN:
        case Kw::TABLESAMPLE:
        case Kw::UNPIVOT:
        case Kw::WITHIN:
            return true;
        default:
            return false;
    }
}

// Keywords that cannot be a table alias written without AS (more depend on what
// follows them; see Parser::can_be_table_alias).
bool reserved_for_table_alias(Kw k) {
    if (reserved_for_column_alias(k)) return true;
    switch (k) {
        case Kw::MATCH_CONDITION:
        case Kw::MATCH_RECOGNIZE:
        case Kw::SET:
            return true;
        default:
            return false;
    }
}

// Keywords that begin a statement other than a query.
bool other_statement_keyword(Kw k) {
    switch (k) {
        case Kw::ABORT:
        case Kw::ALTER:
        case Kw::ANALYZE:
        case Kw::ATTACH:
        case Kw::BEGIN:
        case Kw::CACHE:
        case Kw::CALL:
        case Kw::CHECKPOINT:
        case Kw::COMMENT:
        case Kw::COMMIT:
        case Kw::COPY:
        case Kw::CREATE:
        case Kw::DEALLOCATE:
        case Kw::DECLARE:
        case Kw::DELETE:
        case Kw::DESC:
        case Kw::DESCRIBE:
        case Kw::DETACH:
        case Kw::DISCARD:
        case Kw::DO:
        case Kw::DROP:
        case Kw::END:
        case Kw::EXEC:
        case Kw::EXECUTE:
        case Kw::EXPLAIN:
        case Kw::EXPORT:
        case Kw::FLUSH:
        case Kw::GET:
        case Kw::GRANT:
        case Kw::IMPORT:
        case Kw::INSERT:
        case Kw::INSTALL:
        case Kw::KILL:
        case Kw::LIST:
        case Kw::LISTEN:
        case Kw::LOAD:
        case Kw::LOCK:
        case Kw::MERGE:
        case Kw::MSCK:
        case Kw::NOTIFY:
        case Kw::OPTIMIZE:
        case Kw::PRAGMA:
        case Kw::PREPARE:
        case Kw::PUT:
        case Kw::REFRESH:
        case Kw::RELEASE:
        case Kw::REMOVE:
        case Kw::RENAME:
        case Kw::REPLACE:
        case Kw::RESET:
        case Kw::REVOKE:
        case Kw::ROLLBACK:
        case Kw::SAVEPOINT:
        case Kw::SET:
        case Kw::SHOW:
        case Kw::START:
        case Kw::TRUNCATE:
        case Kw::UNCACHE:
        case Kw::UNDROP:
        case Kw::UNLISTEN:
        case Kw::UNLOAD:
        case Kw::UPDATE:
        case Kw::UPSERT:
        case Kw::USE:
        case Kw::VACUUM:
            return true;
        default:
            return false;
    }
}

bool is_date_part(Kw k) {
    switch (k) {
        case Kw::CENTURY:
        case Kw::DATE:
        case Kw::DAY:
        case Kw::DAYOFWEEK:
        case Kw::DAYOFYEAR:
        case Kw::DAYS:
        case Kw::DECADE:
        case Kw::DOW:
        case Kw::DOY:
        case Kw::EPOCH:
        case Kw::HOUR:
        case Kw::HOURS:
        case Kw::ISODOW:
        case Kw::ISOWEEK:
        case Kw::ISOYEAR:
        case Kw::MICROSECOND:
        case Kw::MICROSECONDS:
        case Kw::MILLENNIUM:
        case Kw::MILLISECOND:
        case Kw::MILLISECONDS:
        case Kw::MINUTE:
        case Kw::MINUTES:
        case Kw::MONTH:
        case Kw::MONTHS:
        case Kw::NANOSECOND:
        case Kw::NANOSECONDS:
        case Kw::QUARTER:
        case Kw::QUARTERS:
        case Kw::SECOND:
        case Kw::SECONDS:
        case Kw::TIME:
        case Kw::WEEK:
        case Kw::WEEKS:
        case Kw::YEAR:
        case Kw::YEARS:
            return true;
        default:
            return false;
    }
}

// Type keywords that form a typed string literal: DATE '2024-01-01'.
bool typed_string_keyword(Kw k) {
    switch (k) {
        case Kw::BIGDECIMAL:
        case Kw::BIGNUMERIC:
        case Kw::DATE:
        case Kw::DATETIME:
        case Kw::DECIMAL:
        case Kw::JSON:
        case Kw::NUMERIC:
        case Kw::TIME:
        case Kw::TIMESTAMP:
        case Kw::TIMESTAMPTZ:
        case Kw::TIMESTAMP_LTZ:
        case Kw::TIMESTAMP_NTZ:
        case Kw::TIMESTAMP_TZ:
            return true;
        default:
            return false;
    }
}

bool niladic_keyword(Kw k) {
    switch (k) {
        case Kw::CURRENT_CATALOG:
        case Kw::CURRENT_DATE:
        case Kw::CURRENT_ROLE:
        case Kw::CURRENT_SCHEMA:
        case Kw::CURRENT_TIME:
        case Kw::CURRENT_TIMESTAMP:
        case Kw::CURRENT_USER:
        case Kw::LOCALTIME:
        case Kw::LOCALTIMESTAMP:
        case Kw::SESSION_USER:
            return true;
        default:
            return false;
    }
}

bool like_keyword(Kw k) {
    return k == Kw::LIKE || k == Kw::ILIKE || k == Kw::RLIKE || k == Kw::REGEXP || k == Kw::SIMILAR || k == Kw::GLOB;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

class Parser {
public:
    Parser(std::string_view source, const Tokens& tokens, Arena& arena)
        : src_(source), tokens_(tokens), toks_(tokens.tokens.data()), arena_(arena) {
        scratch_.reserve(16 * 1024);
    }

    NodeList<const Statement*> parse_statements() {
        std::size_t mark = begin_list();
        for (;;) {
            while (peek().kind == Tok::Semicolon) advance();
            if (peek().kind == Tok::End) break;
            const Statement* statement = parse_statement();
            push_item(statement);
            if (peek().kind == Tok::Semicolon) {
                advance();
                continue;
            }
            if (peek().kind == Tok::End) break;
            fail_expected("';' or end of input");
        }
        return end_list<const Statement*>(mark);
    }

private:
    // ---------------------------------------------------------------------------
    // Tokens

    const Token& peek(std::size_t k = 0) const noexcept { return toks_[pos_ + k]; }
    void advance() noexcept {
        if (toks_[pos_].kind != Tok::End && toks_[pos_].kind != Tok::Error) ++pos_;
    }
    std::string_view text(const Token& t) const noexcept { return src_.substr(t.offset, t.length); }

    bool at_kw(Kw k) const noexcept { return peek().kind == Tok::Word && peek().kw == k; }
    bool at_kw(std::size_t ahead, Kw k) const noexcept {
        return peek(ahead).kind == Tok::Word && peek(ahead).kw == k;
    }
    bool at(Tok kind) const noexcept { return peek().kind == kind; }

    bool accept_kw(Kw k) {
        if (at_kw(k)) {
            advance();
            return true;
        }
        return false;
    }
    bool accept(Tok kind) {
        if (at(kind)) {
            advance();
            return true;
        }
        return false;
    }
    // Two keywords in a row ("ORDER BY", "WITH TIES"), taken together or not at all.
    bool accept_kw_pair(Kw first, Kw second) {
        if (!at_kw(first) || !at_kw(1, second)) return false;
        advance();
        advance();
        return true;
    }
    void expect_kw(Kw k) {
        if (!accept_kw(k)) fail_expected(keyword_text(k));
    }
    void expect(Tok kind) {
        if (!accept(kind)) {
            std::string what = "'";
            what += punctuation_text(kind);
            what += "'";
            fail_expected(what);
        }
    }

    static bool is_name_token(const Token& t) noexcept { return t.kind == Tok::Word || t.kind == Tok::QuotedIdent; }

    // ---------------------------------------------------------------------------
    // Failures

    [[noreturn]] void fail(std::string message) { throw ParseFailure{std::move(message)}; }

    std::string describe(const Token& t) const {
        switch (t.kind) {
            case Tok::End:
                return "end of input";
            case Tok::Word:
            case Tok::Number:
            case Tok::Placeholder:
            case Tok::QuotedIdent:
            case Tok::String: {
                std::string_view s = text(t);
                constexpr std::size_t kMax = 40;
                if (s.size() <= kMax) return std::string(s);
                std::size_t cut = kMax;
                while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
                return std::string(s.substr(0, cut)) + "...";
            }
            default: {
                std::string out = "'";
                out += text(t);
                out += "'";
                return out;
            }
        }
    }

    [[noreturn]] void fail_expected(std::string_view what) {
        const Token& t = peek();
        if (t.kind == Tok::Error) fail(tokens_.error);
        std::string message = "expected ";
        message += what;
        message += ", found ";
        message += describe(t);
        message += " at line ";
        message += std::to_string(t.line);
        message += " column ";
        message += std::to_string(t.column);
        fail(std::move(message));
    }

    // One level of nesting for the lifetime of the guard.
    struct Nest {
        explicit Nest(Parser& p) : parser(p) {
            if (++parser.depth_ > kMaxNesting) throw ParseFailure{"recursion limit exceeded"};
        }
        ~Nest() { --parser.depth_; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;
        Parser& parser;
    };

    // ---------------------------------------------------------------------------
    // Arena lists: items are gathered on one scratch stack and copied out whole.

    std::size_t begin_list() const noexcept { return scratch_.size(); }
    template <typename T>
    void push_item(const T& item) {
        static_assert(std::is_trivially_copyable_v<T>);
        std::size_t at = scratch_.size();
        scratch_.resize(at + sizeof(T));
        std::memcpy(scratch_.data() + at, &item, sizeof(T));
    }
    template <typename T>
    NodeList<T> end_list(std::size_t mark) {
        std::size_t bytes = scratch_.size() - mark;
        if (bytes == 0) return {};  // nothing pushed: the stack is already at the mark
        std::size_t count = bytes / sizeof(T);
        if (count > std::numeric_limits<std::uint32_t>::max()) fail("list too long");
        T* items = static_cast<T*>(arena_.allocate(bytes, alignof(T)));
        std::memcpy(static_cast<void*>(items), scratch_.data() + mark, bytes);
        scratch_.resize(mark);
        return NodeList<T>(items, static_cast<std::uint32_t>(count));
    }
    // item ("," item)*
    template <typename T, typename ParseItem>
    NodeList<T> parse_comma_list(ParseItem&& parse_item) {
        std::size_t mark = begin_list();
        do {
            push_item<T>(parse_item());
        } while (accept(Tok::Comma));
        return end_list<T>(mark);
    }
    // item ("," item)*, or nothing when `close` follows at once.
    template <typename T, typename ParseItem>
    NodeList<T> parse_comma_list_or_none(Tok close, ParseItem&& parse_item) {
        if (at(close)) return {};
        return parse_comma_list<T>(parse_item);
    }
    // One item, or "(" item ("," item)* ")"; `parens` says which.
    template <typename T, typename ParseItem>
    NodeList<T> parse_item_or_paren_list(bool& parens, ParseItem&& parse_item) {
        parens = accept(Tok::LParen);
        std::size_t mark = begin_list();
        do {
            push_item<T>(parse_item());
        } while (parens && accept(Tok::Comma));
        if (parens) expect(Tok::RParen);
        return end_list<T>(mark);
    }
    template <typename T>
    NodeList<T> one_item_list(const T& item) {
        std::size_t mark = begin_list();
        push_item(item);
        return end_list<T>(mark);
    }
    template <typename T>
    T* make(Pos pos) {
        T* node = arena_.make<T>();
        node->pos = pos;
        return node;
    }

    // ---------------------------------------------------------------------------
    // Identifiers and names

    Ident ident_of(const Token& t) {
        Ident id;
        id.pos = t.pos();
        std::string_view s = text(t);
        if (t.kind == Tok::Word) {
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

    Ident take_ident() {
        Ident id = ident_of(peek());
        advance();
        return id;
    }

    // A name where a name is required: a quoted identifier or a word that is not
    // reserved at the start of an expression.
    Ident parse_ident(std::string_view what = "an identifier") {
        const Token& t = peek();
        if (t.kind == Tok::QuotedIdent || (t.kind == Tok::Word && !reserved_in_expression(t.kw))) return take_ident();
        fail_expected(what);
    }

    // After AS: any word or quoted identifier.
    Ident parse_alias_after_as() {
        if (is_name_token(peek())) return take_ident();
        fail_expected("an identifier");
    }

    // A column alias after AS: a name, or a plain string ('total').
    Ident parse_column_alias_after_as() {
        const Token& t = peek();
        if (t.kind == Tok::String && t.sub == static_cast<std::uint8_t>(LiteralKind::String)) return string_ident();
        return parse_alias_after_as();
    }

    // A plain string used as a name: its value is kept as written between the quotes.
    Ident string_ident() {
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
    NodeList<Ident> dotted_name(Ident first) {
        std::size_t mark = begin_list();
        push_item(first);
        while (at(Tok::Dot) && is_name_token(peek(1))) {
            advance();
            push_item(take_ident());
        }
        return end_list<Ident>(mark);
    }

    NodeList<Ident> parse_object_name() { return dotted_name(parse_ident()); }

    // ( ident, ident, ... )
    NodeList<Ident> parse_paren_ident_list() {
        expect(Tok::LParen);
        NodeList<Ident> idents = parse_comma_list<Ident>([&] { return parse_ident(); });
        expect(Tok::RParen);
        return idents;
    }

    // ( ident, ... ) or one ident; `parens` says which.
    NodeList<Ident> parse_ident_or_paren_ident_list(bool& parens) {
        if (!at(Tok::LParen)) return one_item_list(parse_ident());
        parens = true;
        return parse_paren_ident_list();
    }

    // May the token at the cursor be a column alias written without AS?
    bool at_bare_column_alias() const noexcept {
        const Token& t = peek();
        return t.kind == Tok::QuotedIdent || (t.kind == Tok::Word && !reserved_for_column_alias(t.kw));
    }

    // The qualifier of a qualified wildcard (a.b.*, as qualified_wildcard_prefix found
    // it) through its star; gives the star's position.
    Pos take_qualified_wildcard(NodeList<Ident>& qualifier) {
        qualifier = dotted_name(take_ident());
        expect(Tok::Dot);
        Pos star = peek().pos();
        expect(Tok::Star);
        return star;
    }

    // A query one level deeper, then its ")".
    const Query* parse_nested_query_and_close() {
        const Query* query;
        {
            Nest nest(*this);
            query = parse_query();
        }
        expect(Tok::RParen);
        return query;
    }

    // ---------------------------------------------------------------------------
    // Statements

    const Statement* parse_statement() {
        const Token& first = peek();
        Statement* statement = make<Statement>(first.pos());
        if (starts_query(first)) {
            std::size_t start = pos_;
            if (first.kind == Tok::Word && first.kw == Kw::WITH) {
                // WITH ... INSERT / UPDATE / DELETE / MERGE is a data-changing statement.
                const With* with = parse_with();
                if (at_kw(Kw::INSERT) || at_kw(Kw::UPDATE) || at_kw(Kw::DELETE) || at_kw(Kw::MERGE)) {
                    pos_ = start;
                    statement->text = skip_other_statement();
                    return statement;
                }
                Query* query = make<Query>(first.pos());
                query->with = with;
                query->body = parse_set_expr(0, nullptr);
                parse_order_and_limit(query);
                statement->query = query;
                return statement;
            }
            statement->query = parse_query();
            return statement;
        }
        if (first.kind == Tok::Word && other_statement_keyword(first.kw)) {
            statement->text = skip_other_statement();
            return statement;
        }
        fail_expected("a statement");
    }

    // Skips to the end of the statement; gives its text from its first token through
    // its last.
    std::string_view skip_other_statement() {
        const Token& first = peek();
        std::size_t begin = first.offset;
        std::size_t end = begin;
        while (!at(Tok::Semicolon) && !at(Tok::End)) {
            if (at(Tok::Error)) fail(tokens_.error);
            end = peek().offset + peek().length;
            advance();
        }
        return src_.substr(begin, end - begin);
    }

    bool starts_query(const Token& t) const noexcept {
        if (t.kind == Tok::LParen) return true;
        return starts_query_word(t);
    }
    // A query right after an opening parenthesis (a parenthesis itself is ambiguous).
    bool starts_query_word(const Token& t) const noexcept {
        return t.kind == Tok::Word &&
               (t.kw == Kw::SELECT || t.kw == Kw::WITH || t.kw == Kw::VALUES || t.kw == Kw::FROM);
    }

    // ---------------------------------------------------------------------------
    // Queries

    const Query* parse_query() {
        Query* query = make<Query>(peek().pos());
        if (at_kw(Kw::WITH)) query->with = parse_with();
        query->body = parse_set_expr(0, nullptr);
        parse_order_and_limit(query);
        return query;
    }

    // A query whose first body (a parenthesised query) is already parsed.
    const Query* continue_query(const QueryBody* first) {
        Query* query = make<Query>(first->pos);
        query->body = parse_set_expr(0, first);
        parse_order_and_limit(query);
        return query;
    }

    bool continues_query() const noexcept {
        const Token& t = peek();
        if (t.kind != Tok::Word) return false;
        switch (t.kw) {
            case Kw::UNION:
            case Kw::INTERSECT:
            case Kw::EXCEPT:
            case Kw::MINUS:
            case Kw::ORDER:
            case Kw::LIMIT:
            case Kw::OFFSET:
            case Kw::FETCH:
                return true;
            case Kw::CLUSTER:
            case Kw::DISTRIBUTE:
            case Kw::SORT:
                return at_kw(1, Kw::BY);
            default:
                return false;
        }
    }

    const With* parse_with() {
        With* with = arena_.make<With>();
        with->pos = peek().pos();
        expect_kw(Kw::WITH);
        with->recursive = accept_kw(Kw::RECURSIVE);
        with->ctes = parse_comma_list<const Cte*>([&] { return parse_cte(); });
        return with;
    }

    const Cte* parse_cte() {
        Cte* cte = make<Cte>(peek().pos());
        cte->name = parse_ident("a CTE name");
        if (at(Tok::LParen)) cte->columns = parse_paren_ident_list();
        expect_kw(Kw::AS);
        if (accept_kw(Kw::MATERIALIZED)) {
            cte->materialization = CteMaterialization::Materialized;
        } else if (accept_kw_pair(Kw::NOT, Kw::MATERIALIZED)) {
            cte->materialization = CteMaterialization::NotMaterialized;
        }
        expect(Tok::LParen);
        cte->query = parse_nested_query_and_close();
        return cte;
    }

    // Set operations: left-associative, INTERSECT binding tighter. A long chain is
    // built in the loop, never by recursion.
    int set_operator_precedence() const noexcept {
        const Token& t = peek();
        if (t.kind != Tok::Word) return 0;
        switch (t.kw) {
            case Kw::UNION:
            case Kw::EXCEPT:
            case Kw::MINUS:
                return 1;
            case Kw::INTERSECT:
                return 2;
            default:
                return 0;
        }
    }

    const QueryBody* parse_set_expr(int min_prec, const QueryBody* first) {
        const QueryBody* left = first ? first : parse_set_primary();
        for (;;) {
            int prec = set_operator_precedence();
            if (prec == 0 || prec <= min_prec) break;
            SetOperation* op = make<SetOperation>(left->pos);
            switch (peek().kw) {
                case Kw::UNION: op->op = SetOperator::Union; break;
                case Kw::INTERSECT: op->op = SetOperator::Intersect; break;
                case Kw::EXCEPT: op->op = SetOperator::Except; break;
                default: op->op = SetOperator::Minus; break;
            }
            advance();
            op->quantifier = parse_set_quantifier();
            op->left = left;
            op->right = parse_set_expr(prec, nullptr);
            left = op;
        }
        return left;
    }

    SetQuantifier parse_set_quantifier() {
        if (accept_kw(Kw::ALL)) return accept_by_name() ? SetQuantifier::AllByName : SetQuantifier::All;
        if (accept_kw(Kw::DISTINCT)) return accept_by_name() ? SetQuantifier::DistinctByName : SetQuantifier::Distinct;
        return accept_by_name() ? SetQuantifier::ByName : SetQuantifier::None;
    }

    // BY NAME (NAME is no keyword).
    bool accept_by_name() {
        if (!at_kw(Kw::BY) || peek(1).kind != Tok::Word || !ascii_iequals(text(peek(1)), "NAME")) return false;
        advance();
        advance();
        return true;
    }

    const QueryBody* parse_set_primary() {
        const Token& t = peek();
        if (t.kind == Tok::Word && t.kw == Kw::SELECT) return parse_select();
        if (t.kind == Tok::LParen) {
            ParenQuery* paren = make<ParenQuery>(t.pos());
            advance();
            paren->query = parse_nested_query_and_close();
            return paren;
        }
        if (t.kind == Tok::Word && t.kw == Kw::VALUES) return parse_values();
        if (t.kind == Tok::Word && t.kw == Kw::FROM) return parse_from_first_select();
        fail_expected("SELECT, VALUES or '('");
    }

    const Values* parse_values() {
        Values* values = make<Values>(peek().pos());
        expect_kw(Kw::VALUES);
        values->parenthesized = at(Tok::LParen) || (at_kw(Kw::ROW) && peek(1).kind == Tok::LParen);
        values->rows = parse_comma_list<NodeList<const Expr*>>([&] { return parse_values_row(values); });
        return values;
    }

    // One row of VALUES: ( exprs ), or a single expression when the rows are not
    // parenthesised.
    NodeList<const Expr*> parse_values_row(Values* values) {
        if (!values->parenthesized) return one_item_list(parse_expr(0));
        if (accept_kw(Kw::ROW)) values->row_keyword = true;
        expect(Tok::LParen);
        Nest nest(*this);
        NodeList<const Expr*> row = parse_comma_list_or_none<const Expr*>(Tok::RParen, [&] { return parse_expr(0); });
        expect(Tok::RParen);
        return row;
    }

    void parse_order_and_limit(Query* query) {
        if (accept_kw_pair(Kw::ORDER, Kw::BY)) {
            if (accept_kw(Kw::ALL)) {
                query->order_by_all = true;
                parse_sort_suffix(query->order_by_all_order, query->order_by_all_nulls);
            } else {
                query->order_by = parse_order_by_list();
            }
        }
        if (accept_kw_pair(Kw::CLUSTER, Kw::BY)) query->cluster_by = parse_expr_list();
        if (accept_kw_pair(Kw::DISTRIBUTE, Kw::BY)) query->distribute_by = parse_expr_list();
        if (accept_kw_pair(Kw::SORT, Kw::BY)) query->sort_by = parse_order_by_list();
        parse_limit_clause(query);
    }

    NodeList<const OrderByItem*> parse_order_by_list() {
        return parse_comma_list<const OrderByItem*>([&] { return parse_order_by_item(); });
    }

    const OrderByItem* parse_order_by_item() {
        OrderByItem* item = make<OrderByItem>(peek().pos());
        item->expr = parse_expr(0);
        parse_sort_suffix(item->order, item->nulls);
        return item;
    }

    // [ASC | DESC] [NULLS FIRST | NULLS LAST]
    void parse_sort_suffix(SortOrder& order, NullsOrder& nulls) {
        if (accept_kw(Kw::ASC)) {
            order = SortOrder::Asc;
        } else if (accept_kw(Kw::DESC)) {
            order = SortOrder::Desc;
        }
        if (at_kw(Kw::NULLS)) {
            if (at_kw(1, Kw::FIRST)) {
                nulls = NullsOrder::First;
            } else if (at_kw(1, Kw::LAST)) {
                nulls = NullsOrder::Last;
            } else {
                advance();
                fail_expected("FIRST or LAST");
            }
            advance();
            advance();
        }
    }

    void parse_limit_clause(Query* query) {
        LimitClause* limit = nullptr;
        auto clause = [&]() -> LimitClause* {
            if (!limit) limit = arena_.make<LimitClause>();
            return limit;
        };
        bool seen_limit = false;
        bool seen_offset = false;
        for (;;) {
            if (!seen_limit && at_kw(Kw::LIMIT)) {
                advance();
                seen_limit = true;
                LimitClause* c = clause();
                if (!seen_offset) c->offset_first = false;
                if (accept_kw(Kw::ALL)) {
                    c->limit_all = true;
                } else {
                    const Expr* first = parse_expr(0);
                    if (!seen_offset && accept(Tok::Comma)) {
                        c->limit_comma = true;
                        c->offset = first;
                        c->limit = parse_expr(0);
                        seen_offset = true;
                    } else {
                        c->limit = first;
                    }
                }
                continue;
            }
            if (!seen_offset && at_kw(Kw::OFFSET)) {
                advance();
                seen_offset = true;
                LimitClause* c = clause();
                if (!seen_limit) c->offset_first = true;
                c->offset = parse_expr(0);
                if (accept_kw(Kw::ROW)) {
                    c->offset_rows = OffsetRows::Row;
                } else if (accept_kw(Kw::ROWS)) {
                    c->offset_rows = OffsetRows::Rows;
                }
                continue;
            }
            break;
        }
        if (at_kw(Kw::FETCH)) {
            advance();
            Fetch* fetch = arena_.make<Fetch>();
            if (accept_kw(Kw::NEXT)) {
                fetch->next = true;
            } else {
                expect_kw(Kw::FIRST);
            }
            if (!at_kw(Kw::ROW) && !at_kw(Kw::ROWS)) {
                fetch->quantity = parse_expr(0);
                fetch->percent = accept_kw(Kw::PERCENT);
            }
            if (accept_kw(Kw::ROW)) {
                fetch->row = true;
            } else {
                expect_kw(Kw::ROWS);
            }
            if (at_kw(Kw::WITH)) {
                advance();
                expect_kw(Kw::TIES);
                fetch->with_ties = true;
            } else {
                expect_kw(Kw::ONLY);
            }
            clause()->fetch = fetch;
        }
        query->limit = limit;
    }

    // ---------------------------------------------------------------------------
    // SELECT

    const Select* parse_select() {
        Select* select = make<Select>(peek().pos());
        parse_select_head(select);
        if (accept_kw(Kw::FROM)) select->from = parse_from_list();
        parse_select_tail(select);
        return select;
    }

    // FROM t [SELECT ...] [WHERE ...] ...: the FROM-first form; without SELECT it
    // selects every column.
    const Select* parse_from_first_select() {
        Select* select = make<Select>(peek().pos());
        select->from_first = true;
        expect_kw(Kw::FROM);
        select->from = parse_from_list();
        if (at_kw(Kw::SELECT)) parse_select_head(select);
        parse_select_tail(select);
        return select;
    }

    NodeList<const FromItem*> parse_from_list() {
        return parse_comma_list<const FromItem*>([&] { return parse_from_item(); });
    }

    // SELECT [ALL | DISTINCT [ON (...)]] [TOP n] items [INTO t]
    void parse_select_head(Select* select) {
        expect_kw(Kw::SELECT);
        if (accept_kw(Kw::ALL)) {
            select->distinct = DistinctKind::All;
        } else if (accept_kw(Kw::DISTINCT)) {
            if (at_kw(Kw::ON) && peek(1).kind == Tok::LParen) {
                advance();
                advance();
                select->distinct = DistinctKind::DistinctOn;
                Nest nest(*this);
                select->distinct_on = parse_expr_list();
                expect(Tok::RParen);
            } else {
                select->distinct = DistinctKind::Distinct;
            }
        }
        if (at_kw(Kw::AS) && (at_kw(1, Kw::STRUCT) || (peek(1).kind == Tok::Word && ascii_iequals(text(peek(1)), "VALUE")))) {
            select->select_as = at_kw(1, Kw::STRUCT) ? SelectAs::Struct : SelectAs::Value;
            advance();
            advance();
        }
        if (at_kw(Kw::TOP)) select->top = parse_top();
        select->projection = parse_projection(select->from_first);
        if (at_kw(Kw::INTO)) select->into = parse_into();
    }

    bool at_connect_by() const noexcept {
        return (at_kw(Kw::START) && at_kw(1, Kw::WITH)) || (at_kw(Kw::CONNECT) && at_kw(1, Kw::BY));
    }

    // The clauses after FROM: LATERAL VIEW, START WITH / CONNECT BY, WHERE, GROUP BY,
    // HAVING, WINDOW and QUALIFY.
    void parse_select_tail(Select* select) {
        std::size_t views = begin_list();
        while (at_kw(Kw::LATERAL) && at_kw(1, Kw::VIEW)) push_item(parse_lateral_view());
        select->lateral_views = end_list<const LateralView*>(views);
        if (at_connect_by()) {
            select->connect_by = parse_connect_by();
            select->connect_by_before_where = at_kw(Kw::WHERE);
        }
        if (accept_kw(Kw::WHERE)) select->where = parse_expr(0);
        if (!select->connect_by && at_connect_by()) select->connect_by = parse_connect_by();
        if (accept_kw_pair(Kw::GROUP, Kw::BY)) parse_group_by(select->group_by);
        if (accept_kw(Kw::HAVING)) select->having = parse_expr(0);
        bool window_seen = false;
        bool qualify_seen = false;
        for (;;) {
            if (!window_seen && at_kw(Kw::WINDOW)) {
                window_seen = true;
                select->windows = parse_window_clause();
                continue;
            }
            if (!qualify_seen && at_kw(Kw::QUALIFY)) {
                advance();
                qualify_seen = true;
                if (!window_seen) select->qualify_before_window = true;
                select->qualify = parse_expr(0);
                continue;
            }
            break;
        }
        if (!window_seen || !qualify_seen) select->qualify_before_window = false;
    }

    // START WITH cond CONNECT BY [NOCYCLE] cond, ... (either clause first).
    const ConnectBy* parse_connect_by() {
        ConnectBy* connect = arena_.make<ConnectBy>();
        auto start_with = [&] {
            advance();
            advance();
            connect->start_with = parse_expr(0);
        };
        if (at_kw(Kw::START)) {
            connect->start_first = true;
            start_with();
        }
        expect_kw(Kw::CONNECT);
        expect_kw(Kw::BY);
        connect->nocycle = accept_kw(Kw::NOCYCLE);
        bool saved = prior_operator_;
        prior_operator_ = true;
        connect->conditions = parse_expr_list();
        prior_operator_ = saved;
        if (!connect->start_first && at_kw(Kw::START) && at_kw(1, Kw::WITH)) start_with();
        return connect;
    }

    const Top* parse_top() {
        expect_kw(Kw::TOP);
        Top* top = arena_.make<Top>();
        if (at(Tok::LParen)) {
            advance();
            top->parens = true;
            Nest nest(*this);
            top->quantity = parse_expr(0);
            expect(Tok::RParen);
        } else {
            top->quantity = parse_prefix();
        }
        top->percent = accept_kw(Kw::PERCENT);
        top->with_ties = accept_kw_pair(Kw::WITH, Kw::TIES);
        return top;
    }

    const Into* parse_into() {
        expect_kw(Kw::INTO);
        Into* into = arena_.make<Into>();
        if (at_kw(Kw::TEMPORARY) || at_kw(Kw::TEMP)) {
            into->temporary = true;
            into->temporary_word = text(peek());
            advance();
        }
        into->unlogged = accept_kw(Kw::UNLOGGED);
        into->table = accept_kw(Kw::TABLE);
        into->name = parse_object_name();
        return into;
    }

    NodeList<const SelectItem*> parse_projection(bool from_first) {
        std::size_t mark = begin_list();
        if (!from_first && at_kw(Kw::FROM)) return end_list<const SelectItem*>(mark);  // SELECT FROM t
        for (;;) {
            push_item(parse_select_item());
            if (!accept(Tok::Comma)) break;
            if (at_kw(Kw::FROM) && !from_first) break;  // a trailing comma before FROM
        }
        return end_list<const SelectItem*>(mark);
    }

    // The length in tokens of a qualified-wildcard prefix "a.b." (0 when the tokens
    // at the cursor are not name parts followed by ".*").
    std::size_t qualified_wildcard_prefix() const noexcept {
        std::size_t k = 0;
        for (;;) {
            const Token& name = toks_[pos_ + k];
            if (!is_name_token(name)) return 0;
            const Token& dot = toks_[pos_ + k + 1];
            if (dot.kind != Tok::Dot) return 0;
            const Token& next = toks_[pos_ + k + 2];
            if (next.kind == Tok::Star) return k + 2;
            if (next.kind == Tok::End) return 0;
            k += 2;
        }
    }

    const SelectItem* parse_select_item() {
        const Token& t = peek();
        SelectItem* item = make<SelectItem>(t.pos());
        if (t.kind == Tok::Star) {
            item->item_kind = SelectItemKind::Wildcard;
            item->star = t.pos();
            advance();
            item->options = parse_wildcard_options();
            return item;
        }
        if (qualified_wildcard_prefix() != 0) {
            item->item_kind = SelectItemKind::QualifiedWildcard;
            item->star = take_qualified_wildcard(item->qualifier);
            item->options = parse_wildcard_options();
            return item;
        }
        item->expr = parse_expr(0);
        item->item_kind = SelectItemKind::Expr;
        if (accept_kw(Kw::AS)) {
            item->item_kind = SelectItemKind::AliasedExpr;
            if (at(Tok::LParen)) {
                item->alias_columns = parse_paren_ident_list();  // explode(m) AS (k, v)
            } else {
                item->alias = parse_column_alias_after_as();
            }
        } else if (at_bare_column_alias() && !at_connect_by()) {
            item->alias = take_ident();
            item->item_kind = SelectItemKind::AliasedExpr;
        }
        return item;
    }

    NodeList<ObjectName> parse_wildcard_columns(bool& parens) {
        return parse_item_or_paren_list<ObjectName>(parens, [&] { return parse_object_name(); });
    }

    const WildcardOptions* parse_wildcard_options() {
        WildcardOptions* options = nullptr;
        auto get = [&]() -> WildcardOptions* {
            if (!options) options = arena_.make<WildcardOptions>();
            return options;
        };
        if (at_kw(Kw::ILIKE) && peek(1).kind == Tok::String) {
            advance();
            get()->ilike = parse_prefix();
        }
        if (at_kw(Kw::EXCLUDE)) {
            advance();
            WildcardOptions* o = get();
            o->exclude = parse_wildcard_columns(o->exclude_parens);
        }
        // EXCEPT (cols); EXCEPT followed by a query is a set operation instead.
        if (at_kw(Kw::EXCEPT) && peek(1).kind == Tok::LParen && !starts_query_word(peek(2)) &&
            peek(2).kind != Tok::LParen) {
            advance();
            bool parens = true;
            get()->except = parse_wildcard_columns(parens);
        }
        if (at_kw(Kw::REPLACE)) {
            advance();
            WildcardOptions* o = get();
            o->replace = parse_item_or_paren_list<ReplaceItem>(o->replace_parens, [&] {
                ReplaceItem r;
                r.expr = parse_expr(0);
                expect_kw(Kw::AS);
                r.name = parse_alias_after_as();
                return r;
            });
        }
        if (at_kw(Kw::RENAME)) {
            advance();
            WildcardOptions* o = get();
            o->rename = parse_item_or_paren_list<RenameItem>(o->rename_parens, [&] {
                RenameItem r;
                r.from = parse_ident();
                expect_kw(Kw::AS);
                r.to = parse_alias_after_as();
                return r;
            });
        }
        return options;
    }

    void parse_group_by(GroupBy& group_by) {
        if (at_kw(Kw::ALL)) {
            advance();
            group_by.kind = GroupByKind::All;
        } else {
            group_by.kind = GroupByKind::Exprs;
            group_by.exprs = parse_comma_list<const Expr*>([&] { return parse_grouping_item(); });
        }
        if (at_kw(Kw::WITH)) {
            if (at_kw(1, Kw::ROLLUP)) {
                group_by.with_rollup = true;
            } else if (at_kw(1, Kw::CUBE)) {
                group_by.with_cube = true;
            } else if (at_kw(1, Kw::TOTALS)) {
                group_by.with_totals = true;
            } else {
                return;
            }
            advance();
            advance();
        }
    }

    // A grouping expression, where () is the empty grouping set.
    const Expr* parse_grouping_item() {
        if (at(Tok::LParen) && peek(1).kind == Tok::RParen) {
            Tuple* tuple = make<Tuple>(peek().pos());
            advance();
            advance();
            return tuple;
        }
        return parse_expr(0);
    }

    NodeList<const NamedWindow*> parse_window_clause() {
        expect_kw(Kw::WINDOW);
        return parse_comma_list<const NamedWindow*>([&] {
            NamedWindow* window = make<NamedWindow>(peek().pos());
            window->name = parse_ident();
            expect_kw(Kw::AS);
            if (at(Tok::LParen)) {
                window->spec = parse_window_spec();
            } else {
                window->reference = parse_ident();
            }
            return window;
        });
    }

    // ( [name] [PARTITION BY ...] [ORDER BY ...] [frame] )
    const WindowSpec* parse_window_spec() {
        WindowSpec* spec = make<WindowSpec>(peek().pos());
        expect(Tok::LParen);
        Nest nest(*this);
        const Token& t = peek();
        if (t.kind == Tok::QuotedIdent ||
            (t.kind == Tok::Word && t.kw != Kw::PARTITION && t.kw != Kw::ORDER && t.kw != Kw::ROWS &&
             t.kw != Kw::RANGE && t.kw != Kw::GROUPS && !reserved_in_expression(t.kw))) {
            spec->base = take_ident();
        }
        parse_partition_and_order(spec->partition_by, spec->order_by);
        if (at_kw(Kw::ROWS) || at_kw(Kw::RANGE) || at_kw(Kw::GROUPS)) spec->frame = parse_window_frame();
        expect(Tok::RParen);
        return spec;
    }

    // [PARTITION BY exprs] [ORDER BY items], in a window or MATCH_RECOGNIZE.
    void parse_partition_and_order(NodeList<const Expr*>& partition_by, NodeList<const OrderByItem*>& order_by) {
        if (accept_kw(Kw::PARTITION)) {
            expect_kw(Kw::BY);
            partition_by = parse_expr_list();
        }
        if (accept_kw(Kw::ORDER)) {
            expect_kw(Kw::BY);
            order_by = parse_order_by_list();
        }
    }

    const WindowFrame* parse_window_frame() {
        WindowFrame* frame = arena_.make<WindowFrame>();
        if (accept_kw(Kw::ROWS)) {
            frame->units = FrameUnits::Rows;
        } else if (accept_kw(Kw::RANGE)) {
            frame->units = FrameUnits::Range;
        } else {
            expect_kw(Kw::GROUPS);
            frame->units = FrameUnits::Groups;
        }
        if (accept_kw(Kw::BETWEEN)) {
            frame->between = true;
            frame->start = parse_frame_bound();
            expect_kw(Kw::AND);
            frame->end = parse_frame_bound();
        } else {
            frame->start = parse_frame_bound();
        }
        if (at_kw(Kw::EXCLUDE)) {
            advance();
            if (at_kw(Kw::CURRENT)) {
                advance();
                expect_kw(Kw::ROW);
                frame->exclude = FrameExclude::CurrentRow;
            } else if (accept_kw(Kw::GROUP)) {
                frame->exclude = FrameExclude::Group;
            } else if (accept_kw(Kw::TIES)) {
                frame->exclude = FrameExclude::Ties;
            } else if (accept_kw(Kw::NO)) {
                expect_kw(Kw::OTHERS);
                frame->exclude = FrameExclude::NoOthers;
            } else {
                fail_expected("CURRENT ROW, GROUP, TIES or NO OTHERS");
            }
        }
        return frame;
    }

    FrameBound parse_frame_bound() {
        FrameBound bound;
        if (at_kw(Kw::UNBOUNDED)) {
            advance();
            if (accept_kw(Kw::PRECEDING)) {
                bound.kind = FrameBoundKind::UnboundedPreceding;
            } else {
                expect_kw(Kw::FOLLOWING);
                bound.kind = FrameBoundKind::UnboundedFollowing;
            }
            return bound;
        }
        if (accept_kw_pair(Kw::CURRENT, Kw::ROW)) {
            bound.kind = FrameBoundKind::CurrentRow;
            return bound;
        }
        bound.offset = parse_expr(0);
        if (accept_kw(Kw::PRECEDING)) {
            bound.kind = FrameBoundKind::Preceding;
        } else {
            expect_kw(Kw::FOLLOWING);
            bound.kind = FrameBoundKind::Following;
        }
        return bound;
    }

    const LateralView* parse_lateral_view() {
        LateralView* view = make<LateralView>(peek().pos());
        expect_kw(Kw::LATERAL);
        expect_kw(Kw::VIEW);
        view->outer = accept_kw(Kw::OUTER);
        view->call = parse_expr(0);
        if (is_name_token(peek()) && !at_kw(Kw::AS) && !(peek().kind == Tok::Word && reserved_for_table_alias(peek().kw)))
            view->table_alias = take_ident();
        if (accept_kw(Kw::AS)) {
            view->as_keyword = true;
            view->column_aliases = parse_comma_list<Ident>([&] { return parse_alias_after_as(); });
        }
        return view;
    }

    // ---------------------------------------------------------------------------
    // FROM

    const FromItem* parse_from_item() {
        const Relation* relation = parse_relation();
        return parse_joins(relation);
    }

    const FromItem* parse_joins(const Relation* relation) {
        FromItem* item = make<FromItem>(relation->pos);
        item->relation = relation;
        std::size_t mark = begin_list();
        while (const Join* join = parse_join()) push_item(join);
        item->joins = end_list<const Join*>(mark);
        return item;
    }

    const Join* parse_join() {
        const Token& t = peek();
        if (t.kind != Tok::Word) return nullptr;
        Pos pos = t.pos();
        bool natural = false;
        JoinOperator op;
        auto word = [&](std::size_t k) { return peek(k).kind == Tok::Word ? peek(k).kw : Kw::None; };
        switch (t.kw) {
            case Kw::JOIN:
                advance();
                op = JoinOperator::Join;
                break;
            case Kw::INNER:
                advance();
                expect_kw(Kw::JOIN);
                op = JoinOperator::Inner;
                break;
            case Kw::CROSS:
                if (word(1) == Kw::JOIN) {
                    op = JoinOperator::Cross;
                } else if (word(1) == Kw::APPLY) {
                    op = JoinOperator::CrossApply;
                } else {
                    return nullptr;
                }
                advance();
                advance();
                break;
            case Kw::OUTER:
                if (word(1) != Kw::APPLY) return nullptr;
                advance();
                advance();
                op = JoinOperator::OuterApply;
                break;
            case Kw::NATURAL:
                advance();
                natural = true;
                op = parse_outer_join_operator(/*natural=*/true);
                break;
            case Kw::LEFT:
            case Kw::RIGHT:
            case Kw::FULL:
                if (word(1) != Kw::JOIN && word(1) != Kw::OUTER && word(1) != Kw::SEMI && word(1) != Kw::ANTI)
                    return nullptr;
                op = parse_outer_join_operator(/*natural=*/false);
                break;
            case Kw::SEMI:
            case Kw::ANTI:
                if (word(1) != Kw::JOIN) return nullptr;
                op = t.kw == Kw::SEMI ? JoinOperator::Semi : JoinOperator::Anti;
                advance();
                advance();
                break;
            case Kw::STRAIGHT_JOIN:
                advance();
                op = JoinOperator::StraightJoin;
                break;
            case Kw::ASOF:
                if (word(1) == Kw::JOIN) {
                    op = JoinOperator::AsOf;
                    advance();
                    advance();
                } else if (word(1) == Kw::LEFT && word(2) == Kw::JOIN) {
                    op = JoinOperator::AsOfLeft;
                    advance();
                    advance();
                    advance();
                } else {
                    return nullptr;
                }
                break;
            case Kw::POSITIONAL:
                if (word(1) != Kw::JOIN) return nullptr;
                advance();
                advance();
                op = JoinOperator::Positional;
                break;
            default:
                return nullptr;
        }
        Join* join = make<Join>(pos);
        join->op = op;
        join->relation = parse_relation();
        if (natural) {
            join->constraint = JoinConstraint::Natural;
            return join;
        }
        if (op == JoinOperator::AsOf || op == JoinOperator::AsOfLeft) {
            if (at_kw(Kw::MATCH_CONDITION)) {
                advance();
                expect(Tok::LParen);
                Nest nest(*this);
                join->match_condition = parse_expr(0);
                expect(Tok::RParen);
            }
        }
        if (!join_takes_constraint(op)) return join;
        if (accept_kw(Kw::ON)) {
            join->constraint = JoinConstraint::On;
            join->on = parse_expr(0);
        } else if (at_kw(Kw::USING)) {
            advance();
            join->constraint = JoinConstraint::Using;
            expect(Tok::LParen);
            join->using_columns = parse_comma_list<ObjectName>([&] { return parse_object_name(); });
            expect(Tok::RParen);
        }
        return join;
    }

    // [INNER | LEFT [OUTER|SEMI|ANTI] | RIGHT [...] | FULL [OUTER]] JOIN
    JoinOperator parse_outer_join_operator(bool natural) {
        JoinOperator op;
        if (accept_kw(Kw::LEFT)) {
            if (accept_kw(Kw::OUTER)) {
                op = JoinOperator::LeftOuter;
            } else if (!natural && accept_kw(Kw::SEMI)) {
                op = JoinOperator::LeftSemi;
            } else if (!natural && accept_kw(Kw::ANTI)) {
                op = JoinOperator::LeftAnti;
            } else {
                op = JoinOperator::Left;
            }
        } else if (accept_kw(Kw::RIGHT)) {
            if (accept_kw(Kw::OUTER)) {
                op = JoinOperator::RightOuter;
            } else if (!natural && accept_kw(Kw::SEMI)) {
                op = JoinOperator::RightSemi;
            } else if (!natural && accept_kw(Kw::ANTI)) {
                op = JoinOperator::RightAnti;
            } else {
                op = JoinOperator::Right;
            }
        } else if (accept_kw(Kw::FULL)) {
            op = accept_kw(Kw::OUTER) ? JoinOperator::FullOuter : JoinOperator::Full;
        } else if (natural && accept_kw(Kw::INNER)) {
            op = JoinOperator::Inner;
        } else {
            op = JoinOperator::Join;
        }
        expect_kw(Kw::JOIN);
        return op;
    }

    // May the word at the cursor serve as a table alias written without AS?
    bool can_be_table_alias() const noexcept {
        const Token& t = peek();
        if (t.kind == Tok::QuotedIdent) return true;
        if (t.kind != Tok::Word) return false;
        if (reserved_for_table_alias(t.kw)) return false;
        const Token& next = peek(1);
        switch (t.kw) {
            case Kw::SAMPLE:
                // SAMPLE (10), SAMPLE ROW (10), SAMPLE BERNOULLI (10): a sampling clause.
                return !(next.kind == Tok::LParen ||
                         (next.kind == Tok::Word && peek(2).kind == Tok::LParen &&
                          (next.kw == Kw::ROW || ascii_iequals(text(next), "BERNOULLI") ||
                           ascii_iequals(text(next), "SYSTEM") || ascii_iequals(text(next), "BLOCK"))));
            case Kw::AT:
            case Kw::BEFORE:
            case Kw::CHANGES:
                return next.kind != Tok::LParen;
            case Kw::LATERAL:
                return false;
            case Kw::START:
                return !(next.kind == Tok::Word && next.kw == Kw::WITH);  // START WITH ... CONNECT BY
            default:
                return true;
        }
    }

    const TableAlias* parse_table_alias_opt() {
        Ident name;
        if (accept_kw(Kw::AS)) {
            name = parse_alias_after_as();
        } else if (can_be_table_alias()) {
            name = take_ident();
        } else {
            return nullptr;
        }
        TableAlias* alias = arena_.make<TableAlias>();
        alias->name = name;
        if (at(Tok::LParen) && is_name_token(peek(1))) alias->columns = parse_paren_ident_list();
        return alias;
    }

    const Relation* parse_relation() {
        const Token& t = peek();
        Pos pos = t.pos();
        const Relation* relation = nullptr;
        if (t.kind == Tok::LParen) {
            relation = parse_paren_relation();
        } else if (t.kind == Tok::Word && t.kw == Kw::LATERAL) {
            advance();
            if (at(Tok::LParen)) {
                advance();
                DerivedRelation* derived = make<DerivedRelation>(pos);
                derived->lateral = true;
                derived->query = parse_nested_query_and_close();
                derived->alias = parse_table_alias_opt();
                relation = derived;
            } else {
                FunctionRelation* function = make<FunctionRelation>(pos);
                function->lateral = true;
                function->call = parse_relation_call();
                function->with_ordinality = parse_with_ordinality();
                function->alias = parse_table_alias_opt();
                relation = function;
            }
        } else if (t.kind == Tok::Word && t.kw == Kw::UNNEST && peek(1).kind == Tok::LParen) {
            relation = parse_unnest();
        } else if (t.kind == Tok::Word && t.kw == Kw::TABLE && peek(1).kind == Tok::LParen) {
            advance();
            advance();
            FunctionRelation* function = make<FunctionRelation>(pos);
            function->table_keyword = true;
            {
                Nest nest(*this);
                function->call = parse_expr(0);
            }
            expect(Tok::RParen);
            function->alias = parse_table_alias_opt();
            relation = function;
        } else if (t.kind == Tok::Word && t.kw == Kw::VALUES) {
            ValuesRelation* values = make<ValuesRelation>(pos);
            values->values = parse_values();
            values->alias = parse_table_alias_opt();
            relation = values;
        } else if (is_name_token(t)) {
            relation = parse_table_relation();
        } else if (t.kind == Tok::String && t.sub == static_cast<std::uint8_t>(LiteralKind::String)) {
            // DuckDB reads a file named by a string: FROM 'orders.parquet'.
            TableRelation* table = make<TableRelation>(pos);
            table->name = one_item_list(string_ident());
            parse_table_modifiers(table);
            relation = table;
        } else {
            fail_expected("a table, a subquery or '('");
        }
        // PIVOT and UNPIVOT apply to the relation before them, any number of times.
        for (;;) {
            if (at_kw(Kw::PIVOT) && peek(1).kind == Tok::LParen) {
                relation = parse_pivot(relation);
            } else if (at_kw(Kw::UNPIVOT) &&
                       (peek(1).kind == Tok::LParen || at_kw(1, Kw::INCLUDE) || at_kw(1, Kw::EXCLUDE))) {
                relation = parse_unpivot(relation);
            } else if (at_kw(Kw::MATCH_RECOGNIZE) && peek(1).kind == Tok::LParen) {
                relation = parse_match_recognize(relation);
            } else {
                break;
            }
        }
        return relation;
    }

    // A function call used as a relation after LATERAL: name(args).
    const Expr* parse_relation_call() {
        if (!is_name_token(peek())) fail_expected("a function call");
        const Expr* call = parse_prefix();
        if (!call->is<Function>()) fail_expected("'('");
        return call;
    }

    bool parse_with_ordinality() { return accept_kw_pair(Kw::WITH, Kw::ORDINALITY); }

    const Relation* parse_unnest() {
        UnnestRelation* unnest = make<UnnestRelation>(peek().pos());
        expect_kw(Kw::UNNEST);
        expect(Tok::LParen);
        {
            Nest nest(*this);
            unnest->exprs = parse_expr_list();
        }
        expect(Tok::RParen);
        unnest->with_ordinality = parse_with_ordinality();
        unnest->alias = parse_table_alias_opt();
        if (accept_kw_pair(Kw::WITH, Kw::OFFSET)) {
            unnest->with_offset = true;
            if (accept_kw(Kw::AS)) {
                unnest->offset_as = true;
                unnest->offset_alias = parse_alias_after_as();
            } else if (can_be_table_alias()) {
                unnest->offset_alias = take_ident();
            }
        }
        return unnest;
    }

    const Relation* parse_table_relation() {
        TableRelation* table = make<TableRelation>(peek().pos());
        if (peek().kind == Tok::Word && reserved_in_expression(peek().kw)) fail_expected("a table name");
        table->name = parse_object_name();
        if (at(Tok::LParen)) {
            advance();
            table->has_args = true;
            Nest nest(*this);
            if (!at(Tok::RParen)) table->args = parse_call_args();
            expect(Tok::RParen);
        }
        parse_table_modifiers(table);
        return table;
    }

    // The time-travel words at the cursor ("FOR SYSTEM_TIME AS OF", "VERSION AS OF",
    // ...) and how many tokens they take, or 0.
    std::size_t time_travel_words(std::string_view* words) const noexcept {
        std::size_t k = at_kw(Kw::FOR) ? 1 : 0;
        const Token& w = peek(k);
        if (w.kind != Tok::Word || !at_kw(k + 1, Kw::AS) || !at_kw(k + 2, Kw::OF)) return 0;
        bool version = ascii_iequals(text(w), "VERSION");
        if (k == 1) {
            if (w.kw == Kw::SYSTEM_TIME) {
                *words = "FOR SYSTEM_TIME AS OF";
            } else if (w.kw == Kw::TIMESTAMP) {
                *words = "FOR TIMESTAMP AS OF";
            } else if (version) {
                *words = "FOR VERSION AS OF";
            } else if (ascii_iequals(text(w), "SYSTEM_VERSION")) {
                *words = "FOR SYSTEM_VERSION AS OF";
            } else {
                return 0;
            }
        } else if (w.kw == Kw::TIMESTAMP) {
            *words = "TIMESTAMP AS OF";
        } else if (version) {
            *words = "VERSION AS OF";
        } else {
            return 0;
        }
        return k + 3;
    }

    void parse_table_modifiers(TableRelation* table) {
        // FOR SYSTEM_TIME AS OF expr (and the other AS OF forms); AT (...) / BEFORE (...)
        std::string_view words;
        if (std::size_t n = time_travel_words(&words); n != 0) {
            for (std::size_t i = 0; i < n; ++i) advance();
            TimeTravel* travel = arena_.make<TimeTravel>();
            travel->words = words;
            travel->expr = parse_expr(0);
            table->time_travel = travel;
        } else if ((at_kw(Kw::AT) || at_kw(Kw::BEFORE)) && peek(1).kind == Tok::LParen) {
            TimeTravel* travel = arena_.make<TimeTravel>();
            travel->words = at_kw(Kw::AT) ? "AT" : "BEFORE";
            travel->parens = true;
            advance();
            advance();
            {
                Nest nest(*this);
                travel->expr = parse_call_arg();
            }
            expect(Tok::RParen);
            table->time_travel = travel;
        }
        if (at_kw(Kw::TABLESAMPLE) || (at_kw(Kw::SAMPLE) && !can_be_table_alias())) table->sample = parse_sample();
        table->alias = parse_table_alias_opt();
        if (!table->sample && (at_kw(Kw::TABLESAMPLE) || (at_kw(Kw::SAMPLE) && !can_be_table_alias())))
            table->sample = parse_sample();
        if (at_kw(Kw::WITH) && peek(1).kind == Tok::LParen) {
            advance();
            advance();
            Nest nest(*this);
            table->hints = parse_expr_list();
            expect(Tok::RParen);
        }
    }

    const TableSample* parse_sample() {
        TableSample* sample = arena_.make<TableSample>();
        sample->keyword = at_kw(Kw::TABLESAMPLE) ? SampleKind::TableSample : SampleKind::Sample;
        advance();
        if (peek().kind == Tok::Word && peek(1).kind == Tok::LParen && !reserved_in_expression(peek().kw))
            sample->method = take_ident();
        expect(Tok::LParen);
        {
            Nest nest(*this);
            sample->args = parse_comma_list_or_none<const Expr*>(Tok::RParen, [&] { return parse_expr(0); });
            if (at_kw(Kw::PERCENT) || at_kw(Kw::ROWS)) {
                sample->unit = keyword_text(peek().kw);
                advance();
            }
        }
        expect(Tok::RParen);
        if (at_kw(Kw::REPEATABLE) || at_kw(Kw::SEED)) {
            sample->seed_word = keyword_text(peek().kw);
            advance();
            expect(Tok::LParen);
            Nest nest(*this);
            sample->seed = parse_expr(0);
            expect(Tok::RParen);
        }
        return sample;
    }

    // A parenthesised relation: a derived table, a nested join, or a parenthesised
    // query used as a derived table.
    struct ParenFrom {
        const Query* query = nullptr;
        const FromItem* item = nullptr;
    };

    const Relation* parse_paren_relation() {
        Pos pos = peek().pos();
        expect(Tok::LParen);
        ParenFrom inner;
        {
            Nest nest(*this);
            inner = parse_paren_from_body();
        }
        expect(Tok::RParen);
        if (inner.query) {
            DerivedRelation* derived = make<DerivedRelation>(pos);
            derived->query = inner.query;
            derived->alias = parse_table_alias_opt();
            if (at_kw(Kw::TABLESAMPLE)) derived->sample = parse_sample();
            return derived;
        }
        NestedJoinRelation* nested = make<NestedJoinRelation>(pos);
        nested->inner = inner.item;
        nested->alias = parse_table_alias_opt();
        return nested;
    }

    // The inside of "(" ... ")" in FROM, after the "(".
    ParenFrom parse_paren_from_body() {
        ParenFrom out;
        if (starts_query_word(peek())) {
            out.query = parse_query();
            return out;
        }
        if (at(Tok::LParen)) {
            Pos inner_pos = peek().pos();
            advance();
            ParenFrom inner;
            {
                Nest nest(*this);
                inner = parse_paren_from_body();
            }
            expect(Tok::RParen);
            const Relation* relation;
            if (inner.query) {
                if (continues_query() || at(Tok::RParen)) {
                    ParenQuery* paren = make<ParenQuery>(inner_pos);
                    paren->query = inner.query;
                    out.query = continue_query(paren);
                    return out;
                }
                DerivedRelation* derived = make<DerivedRelation>(inner_pos);
                derived->query = inner.query;
                derived->alias = parse_table_alias_opt();
                relation = derived;
            } else {
                NestedJoinRelation* nested = make<NestedJoinRelation>(inner_pos);
                nested->inner = inner.item;
                nested->alias = parse_table_alias_opt();
                relation = nested;
            }
            out.item = parse_joins(relation);
            return out;
        }
        out.item = parse_from_item();
        return out;
    }

    const Relation* parse_pivot(const Relation* source) {
        PivotRelation* pivot = make<PivotRelation>(source->pos);
        pivot->source = source;
        expect_kw(Kw::PIVOT);
        expect(Tok::LParen);
        {
            Nest nest(*this);
            pivot->aggregates = parse_pivot_values();
            expect_kw(Kw::FOR);
            if (at(Tok::LParen)) {
                advance();
                pivot->for_parens = true;
                pivot->for_columns = parse_expr_list_prec(kPrecCmp);
                expect(Tok::RParen);
            } else {
                pivot->for_columns = one_item_list(parse_expr(kPrecCmp));
            }
            expect_kw(Kw::IN);
            expect(Tok::LParen);
            {
                Nest inner(*this);
                if (at_kw(Kw::ANY)) {
                    advance();
                    pivot->any_values = true;
                    if (accept_kw_pair(Kw::ORDER, Kw::BY)) pivot->any_order_by = parse_order_by_list();
                } else if (starts_query_word(peek())) {
                    pivot->values_query = parse_query();
                } else {
                    pivot->values = parse_pivot_values();
                }
                expect(Tok::RParen);
            }
            if (at_kw(Kw::DEFAULT)) {
                advance();
                expect_kw(Kw::ON);
                expect_kw(Kw::NULL_);
                expect(Tok::LParen);
                pivot->default_on_null = parse_expr(0);
                expect(Tok::RParen);
            }
        }
        expect(Tok::RParen);
        pivot->alias = parse_table_alias_opt();
        return pivot;
    }

    const Relation* parse_unpivot(const Relation* source) {
        UnpivotRelation* unpivot = make<UnpivotRelation>(source->pos);
        unpivot->source = source;
        expect_kw(Kw::UNPIVOT);
        if (at_kw(Kw::INCLUDE) || at_kw(Kw::EXCLUDE)) {
            unpivot->nulls = at_kw(Kw::INCLUDE) ? "INCLUDE NULLS" : "EXCLUDE NULLS";
            advance();
            expect_kw(Kw::NULLS);
        }
        expect(Tok::LParen);
        {
            Nest nest(*this);
            unpivot->value_columns = parse_ident_or_paren_ident_list(unpivot->value_parens);
            expect_kw(Kw::FOR);
            unpivot->name_columns = parse_ident_or_paren_ident_list(unpivot->name_parens);
            expect_kw(Kw::IN);
            expect(Tok::LParen);
            unpivot->columns = parse_pivot_values();
            expect(Tok::RParen);
        }
        expect(Tok::RParen);
        unpivot->alias = parse_table_alias_opt();
        return unpivot;
    }

    // expr [[AS] alias], ...: the aggregates and value lists of PIVOT and UNPIVOT.
    NodeList<PivotValue> parse_pivot_values() {
        return parse_comma_list<PivotValue>([&] {
            PivotValue v;
            v.expr = parse_expr(0);
            if (accept_kw(Kw::AS)) {
                v.alias = parse_column_alias_after_as();
            } else if (at_bare_column_alias()) {
                v.alias = take_ident();
            }
            return v;
        });
    }

    // ---------------------------------------------------------------------------
    // MATCH_RECOGNIZE

    const Relation* parse_match_recognize(const Relation* source) {
        MatchRecognizeRelation* match = make<MatchRecognizeRelation>(source->pos);
        match->source = source;
        expect_kw(Kw::MATCH_RECOGNIZE);
        expect(Tok::LParen);
        {
            Nest nest(*this);
            parse_partition_and_order(match->partition_by, match->order_by);
            if (accept_kw(Kw::MEASURES)) match->measures = parse_comma_list<Measure>([&] { return parse_measure(); });
            if (at_kw(Kw::ONE)) {
                advance();
                expect_kw(Kw::ROW);
                expect_kw(Kw::PER);
                expect_kw(Kw::MATCH);
                match->rows_per_match = RowsPerMatch::OneRow;
            } else if (accept_kw_pair(Kw::ALL, Kw::ROWS)) {
                expect_kw(Kw::PER);
                expect_kw(Kw::MATCH);
                match->rows_per_match = RowsPerMatch::AllRows;
                if (at_kw(Kw::SHOW) || at_kw(Kw::OMIT)) {
                    match->rows_per_match =
                        at_kw(Kw::SHOW) ? RowsPerMatch::AllRowsShowEmpty : RowsPerMatch::AllRowsOmitEmpty;
                    advance();
                    expect_kw(Kw::EMPTY);
                    expect_kw(Kw::MATCHES);
                } else if (accept_kw_pair(Kw::WITH, Kw::UNMATCHED)) {
                    expect_kw(Kw::ROWS);
                    match->rows_per_match = RowsPerMatch::AllRowsWithUnmatched;
                }
            }
            if (accept_kw(Kw::AFTER)) {
                expect_kw(Kw::MATCH);
                expect_kw(Kw::SKIP);
                if (accept_kw(Kw::PAST)) {
                    expect_kw(Kw::LAST);
                    expect_kw(Kw::ROW);
                    match->skip = SkipTo::PastLastRow;
                } else {
                    expect_kw(Kw::TO);
                    if (accept_kw_pair(Kw::NEXT, Kw::ROW)) {
                        match->skip = SkipTo::NextRow;
                    } else if ((at_kw(Kw::FIRST) || at_kw(Kw::LAST)) && is_name_token(peek(1))) {
                        match->skip = at_kw(Kw::FIRST) ? SkipTo::FirstSymbol : SkipTo::LastSymbol;
                        advance();
                        match->skip_symbol = take_ident();
                    } else {
                        match->skip = SkipTo::Symbol;
                        match->skip_symbol = parse_ident("NEXT ROW, FIRST, LAST or a pattern symbol");
                    }
                }
            }
            expect_kw(Kw::PATTERN);
            expect(Tok::LParen);
            {
                Nest inner(*this);
                match->pattern = at(Tok::RParen) ? nullptr : parse_pattern_alternation();
            }
            expect(Tok::RParen);
            if (accept_kw(Kw::SUBSET)) {
                match->subsets = parse_comma_list<SubsetDefinition>([&] {
                    SubsetDefinition subset;
                    subset.name = parse_ident();
                    expect(Tok::Eq);
                    subset.symbols = parse_paren_ident_list();
                    return subset;
                });
            }
            if (accept_kw(Kw::DEFINE)) {
                match->definitions = parse_comma_list<SymbolDefinition>([&] {
                    SymbolDefinition definition;
                    definition.symbol = parse_ident("a pattern symbol");
                    expect_kw(Kw::AS);
                    definition.condition = parse_expr(0);
                    return definition;
                });
            }
        }
        expect(Tok::RParen);
        match->alias = parse_table_alias_opt();
        return match;
    }

    // [FINAL | RUNNING] expr [[AS] alias]
    Measure parse_measure() {
        Measure measure;
        if ((at_kw(Kw::FINAL) || at_kw(Kw::RUNNING)) && peek(1).kind == Tok::Word &&
            !reserved_for_column_alias(peek(1).kw)) {
            measure.semantics = at_kw(Kw::FINAL) ? "FINAL" : "RUNNING";
            advance();
        }
        measure.expr = parse_expr(0);
        if (accept_kw(Kw::AS)) {
            measure.alias = parse_alias_after_as();
        } else if (at_bare_column_alias() && !match_recognize_clause_word(peek().kw)) {
            // A quoted name has no keyword (Kw::None): never a clause word.
            measure.alias = take_ident();
        }
        return measure;
    }

    static bool match_recognize_clause_word(Kw k) noexcept {
        return k == Kw::ONE || k == Kw::ALL || k == Kw::AFTER || k == Kw::PATTERN || k == Kw::SUBSET ||
               k == Kw::DEFINE;
    }

    // The pattern's "|": a "?|" token is a reluctant or optional "?" followed by one.
    bool at_pattern_pipe() const noexcept { return at(Tok::Pipe) || half_question_pipe_; }
    void take_pattern_pipe() {
        if (half_question_pipe_) {
            half_question_pipe_ = false;
            advance();
        } else {
            expect(Tok::Pipe);
        }
    }
    bool at_pattern_question() const noexcept { return !half_question_pipe_ && (at(Tok::Question) || at(Tok::QuestionPipe)); }
    void take_pattern_question() {
        if (at(Tok::QuestionPipe)) {
            half_question_pipe_ = true;
        } else {
            advance();
        }
    }

    // alternation := concat ("|" concat)*
    const PatternTerm* parse_pattern_alternation() {
        const PatternTerm* first = parse_pattern_concat();
        if (!at_pattern_pipe()) return first;
        std::size_t mark = begin_list();
        push_item(first);
        while (at_pattern_pipe()) {
            take_pattern_pipe();
            push_item(parse_pattern_concat());
        }
        PatternTerm* alternation = arena_.make<PatternTerm>();
        alternation->kind = PatternKind::Alternation;
        alternation->items = end_list<const PatternTerm*>(mark);
        return alternation;
    }

    bool starts_pattern_term() const noexcept {
        if (half_question_pipe_) return false;
        const Token& t = peek();
        return is_name_token(t) || t.kind == Tok::LParen || t.kind == Tok::Caret || t.kind == Tok::Dollar ||
               (t.kind == Tok::LBrace && peek(1).kind == Tok::Minus);
    }

    // concat := quantified+
    const PatternTerm* parse_pattern_concat() {
        if (!starts_pattern_term()) fail_expected("a pattern");
        const PatternTerm* first = parse_pattern_quantified();
        if (!starts_pattern_term()) return first;
        std::size_t mark = begin_list();
        push_item(first);
        while (starts_pattern_term()) push_item(parse_pattern_quantified());
        PatternTerm* concat = arena_.make<PatternTerm>();
        concat->kind = PatternKind::Concat;
        concat->items = end_list<const PatternTerm*>(mark);
        return concat;
    }

    // quantified := primary [quantifier ["?"]]
    const PatternTerm* parse_pattern_quantified() {
        const PatternTerm* primary = parse_pattern_primary();
        char op = 0;
        if (at(Tok::Star)) {
            op = '*';
        } else if (at(Tok::Plus)) {
            op = '+';
        } else if (at_pattern_question()) {
            op = '?';
        } else if (at(Tok::LBrace) && peek(1).kind != Tok::Minus) {
            op = '{';
        } else {
            return primary;
        }
        PatternTerm* quantified = arena_.make<PatternTerm>();
        quantified->kind = PatternKind::Quantified;
        quantified->inner = primary;
        quantified->quantifier = op;
        if (op == '?') {
            take_pattern_question();
        } else if (op == '{') {
            advance();
            if (at(Tok::Number)) {
                quantified->min = text(peek());
                advance();
            }
            if (accept(Tok::Comma)) {
                quantified->comma = true;
                if (at(Tok::Number)) {
                    quantified->max = text(peek());
                    advance();
                }
            }
            if (quantified->min.empty() && quantified->max.empty()) fail_expected("a repetition count");
            expect(Tok::RBrace);
        } else {
            advance();
        }
        if (at_pattern_question()) {
            take_pattern_question();
            quantified->reluctant = true;
        }
        return quantified;
    }

    const PatternTerm* parse_pattern_primary() {
        PatternTerm* term = arena_.make<PatternTerm>();
        const Token& t = peek();
        if (t.kind == Tok::Caret || t.kind == Tok::Dollar) {
            term->kind = PatternKind::Anchor;
            term->anchor = t.kind == Tok::Caret ? '^' : '$';
            advance();
            return term;
        }
        if (t.kind == Tok::LParen) {
            advance();
            Nest nest(*this);
            term->kind = PatternKind::Group;
            if (!at(Tok::RParen)) term->inner = parse_pattern_alternation();
            expect(Tok::RParen);
            return term;
        }
        if (t.kind == Tok::LBrace) {
            advance();
            advance();
            Nest nest(*this);
            term->kind = PatternKind::Exclusion;
            term->inner = parse_pattern_alternation();
            expect(Tok::Minus);
            expect(Tok::RBrace);
            return term;
        }
        // PERMUTE(A, B), written together; "PERMUTE (A)" is a symbol and a group.
        if (t.kind == Tok::Word && t.kw == Kw::PERMUTE && peek(1).kind == Tok::LParen &&
            peek(1).offset == t.offset + t.length) {
            advance();
            advance();
            Nest nest(*this);
            term->kind = PatternKind::Permute;
            term->items = parse_comma_list<const PatternTerm*>([&] { return parse_pattern_alternation(); });
            expect(Tok::RParen);
            return term;
        }
        if (!is_name_token(t)) fail_expected("a pattern symbol");
        term->kind = PatternKind::Symbol;
        term->symbol = take_ident();
        return term;
    }

    // ---------------------------------------------------------------------------
    // Expressions

    NodeList<const Expr*> parse_expr_list() { return parse_expr_list_prec(0); }

    NodeList<const Expr*> parse_expr_list_prec(int prec) {
        return parse_comma_list<const Expr*>([&] { return parse_expr(prec); });
    }

    const Expr* parse_expr(int min_prec) {
        const Expr* left = parse_prefix();
        return parse_infix_loop(left, min_prec);
    }

    const Expr* parse_infix_loop(const Expr* left, int min_prec) {
        for (;;) {
            int prec = infix_precedence();
            if (prec <= min_prec) return left;
            left = parse_infix(left, prec);
        }
    }

    int infix_precedence() const noexcept {
        const Token& t = peek();
        switch (t.kind) {
            case Tok::Word:
                switch (t.kw) {
                    case Kw::OR: return kPrecOr;
                    case Kw::XOR: return kPrecXor;
                    case Kw::AND: return kPrecAnd;
                    case Kw::IS:
                    case Kw::ISNULL:
                    case Kw::NOTNULL:
                        return kPrecIs;
                    case Kw::IN:
                    case Kw::BETWEEN:
                    case Kw::LIKE:
                    case Kw::ILIKE:
                    case Kw::RLIKE:
                    case Kw::REGEXP:
                    case Kw::SIMILAR:
                    case Kw::GLOB:
                        return kPrecCmp;
                    case Kw::NOT: {
                        const Token& n = peek(1);
                        if (n.kind == Tok::Word && (n.kw == Kw::IN || n.kw == Kw::BETWEEN || like_keyword(n.kw)))
                            return kPrecCmp;
                        return 0;
                    }
                    case Kw::DIV: return kPrecMul;
                    case Kw::COLLATE: return kPrecAt;
                    case Kw::AT:
                        if ((at_kw(1, Kw::TIME) && at_kw(2, Kw::ZONE)) || at_kw(1, Kw::LOCAL)) return kPrecAt;
                        return 0;
                    default:
                        return 0;
                }
            case Tok::Eq:
            case Tok::NotEq:
            case Tok::Lt:
            case Tok::Gt:
            case Tok::LtEq:
            case Tok::GtEq:
            case Tok::Spaceship:
                return kPrecCmp;
            case Tok::Concat:
            case Tok::Arrow:
            case Tok::LongArrow:
            case Tok::HashArrow:
            case Tok::HashLongArrow:
            case Tok::HashMinus:
            case Tok::AtArrow:
            case Tok::ArrowAt:
            case Tok::AtAt:
            case Tok::AtQuestion:
            case Tok::Question:
            case Tok::QuestionPipe:
            case Tok::QuestionAnd:
            case Tok::Ampersand:
            case Tok::DoubleAmpersand:
            case Tok::Pipe:
            case Tok::Hash:
            case Tok::ShiftLeft:
            case Tok::ShiftRight:
            case Tok::Tilde:
            case Tok::TildeStar:
            case Tok::ExclTilde:
            case Tok::ExclTildeStar:
            case Tok::DoubleTilde:
            case Tok::DoubleTildeStar:
            case Tok::ExclDoubleTilde:
            case Tok::ExclDoubleTildeStar:
                return kPrecOther;
            case Tok::Plus:
            case Tok::Minus:
                return kPrecAdd;
            case Tok::Star:
            case Tok::Slash:
            case Tok::Percent:
            case Tok::DoubleSlash:
                return kPrecMul;
            case Tok::Caret:
                return kPrecCaret;
            case Tok::DoubleColon:
            case Tok::LBracket:
                return kPrecPostfix;
            case Tok::Dot:
                return is_name_token(peek(1)) ? kPrecPostfix : 0;
            case Tok::Colon:
                return colon_paths_ && is_name_token(peek(1)) ? kPrecPostfix : 0;
            default:
                return 0;
        }
    }

    static BinaryOp binary_op_of(Tok kind) noexcept {
        switch (kind) {
            case Tok::Eq: return BinaryOp::Eq;
            case Tok::NotEq: return BinaryOp::NotEq;
            case Tok::Lt: return BinaryOp::Lt;
            case Tok::Gt: return BinaryOp::Gt;
            case Tok::LtEq: return BinaryOp::LtEq;
            case Tok::GtEq: return BinaryOp::GtEq;
            case Tok::Spaceship: return BinaryOp::Spaceship;
            case Tok::Plus: return BinaryOp::Plus;
            case Tok::Minus: return BinaryOp::Minus;
            case Tok::Star: return BinaryOp::Multiply;
            case Tok::Slash: return BinaryOp::Divide;
            case Tok::Percent: return BinaryOp::Modulo;
            case Tok::DoubleSlash: return BinaryOp::DoubleSlash;
            case Tok::Concat: return BinaryOp::Concat;
            case Tok::Ampersand: return BinaryOp::BitAnd;
            case Tok::Pipe: return BinaryOp::BitOr;
            case Tok::Caret: return BinaryOp::Caret;
            case Tok::Hash: return BinaryOp::Hash;
            case Tok::ShiftLeft: return BinaryOp::ShiftLeft;
            case Tok::ShiftRight: return BinaryOp::ShiftRight;
            case Tok::Arrow: return BinaryOp::Arrow;
            case Tok::LongArrow: return BinaryOp::LongArrow;
            case Tok::HashArrow: return BinaryOp::HashArrow;
            case Tok::HashLongArrow: return BinaryOp::HashLongArrow;
            case Tok::HashMinus: return BinaryOp::HashMinus;
            case Tok::AtArrow: return BinaryOp::AtArrow;
            case Tok::ArrowAt: return BinaryOp::ArrowAt;
            case Tok::AtAt: return BinaryOp::AtAt;
            case Tok::AtQuestion: return BinaryOp::AtQuestion;
            case Tok::Question: return BinaryOp::Question;
            case Tok::QuestionPipe: return BinaryOp::QuestionPipe;
            case Tok::QuestionAnd: return BinaryOp::QuestionAnd;
            case Tok::DoubleAmpersand: return BinaryOp::Overlap;
            case Tok::Tilde: return BinaryOp::RegexMatch;
            case Tok::TildeStar: return BinaryOp::RegexIMatch;
            case Tok::ExclTilde: return BinaryOp::RegexNotMatch;
            case Tok::ExclTildeStar: return BinaryOp::RegexNotIMatch;
            case Tok::DoubleTilde: return BinaryOp::LikeMatch;
            case Tok::DoubleTildeStar: return BinaryOp::ILikeMatch;
            case Tok::ExclDoubleTilde: return BinaryOp::NotLikeMatch;
            case Tok::ExclDoubleTildeStar: return BinaryOp::NotILikeMatch;
            default: return BinaryOp::Eq;
        }
    }

    const Expr* make_binary(const Expr* left, BinaryOp op, int prec) {
        Binary* binary = make<Binary>(left->pos);
        binary->op = op;
        binary->left = left;
        binary->right = parse_expr(prec);
        return binary;
    }

    const Expr* parse_infix(const Expr* left, int prec) {
        const Token& t = peek();
        if (t.kind == Tok::Word) {
            switch (t.kw) {
                case Kw::OR:
                    advance();
                    return make_binary(left, BinaryOp::Or, prec);
                case Kw::XOR:
                    advance();
                    return make_binary(left, BinaryOp::Xor, prec);
                case Kw::AND:
                    advance();
                    return make_binary(left, BinaryOp::And, prec);
                case Kw::DIV:
                    advance();
                    return make_binary(left, BinaryOp::IntegerDivide, prec);
                case Kw::IS:
                    return parse_is(left);
                case Kw::ISNULL:
                case Kw::NOTNULL: {
                    IsCheck* check = make<IsCheck>(left->pos);
                    check->test = t.kw == Kw::ISNULL ? IsTest::Null : IsTest::NotNull;
                    check->postfix_keyword = true;
                    check->expr = left;
                    advance();
                    return check;
                }
                case Kw::NOT:
                    advance();
                    return parse_negatable(left, true);
                case Kw::IN:
                case Kw::BETWEEN:
                case Kw::LIKE:
                case Kw::ILIKE:
                case Kw::RLIKE:
                case Kw::REGEXP:
                case Kw::SIMILAR:
                case Kw::GLOB:
                    return parse_negatable(left, false);
                case Kw::COLLATE: {
                    advance();
                    Collate* collate = make<Collate>(left->pos);
                    collate->expr = left;
                    if (peek().kind == Tok::String) {
                        collate->collation_string = static_cast<const Literal*>(parse_prefix());
                    } else {
                        collate->collation = parse_object_name();
                    }
                    return collate;
                }
                case Kw::AT: {
                    advance();
                    AtTimeZone* at_zone = make<AtTimeZone>(left->pos);
                    at_zone->expr = left;
                    if (accept_kw(Kw::LOCAL)) {
                        at_zone->local = true;
                        return at_zone;
                    }
                    expect_kw(Kw::TIME);
                    expect_kw(Kw::ZONE);
                    at_zone->zone = parse_expr(kPrecAt);
                    return at_zone;
                }
                default:
                    break;
            }
            fail_expected("an operator");
        }
        switch (t.kind) {
            case Tok::DoubleColon: {
                advance();
                Cast* cast = make<Cast>(left->pos);
                cast->cast_kind = CastKind::DoubleColon;
                cast->expr = left;
                cast->type = parse_data_type();
                return cast;
            }
            case Tok::LBracket:
                return parse_subscript(left);
            case Tok::Dot: {
                advance();
                FieldAccess* access = make<FieldAccess>(left->pos);
                access->expr = left;
                access->field = take_ident();
                return access;
            }
            case Tok::Colon:
                return parse_json_path(left);
            default: {
                BinaryOp op = binary_op_of(t.kind);
                advance();
                return make_binary(left, op, prec);
            }
        }
    }

    const Expr* parse_is(const Expr* left) {
        expect_kw(Kw::IS);
        bool negated = accept_kw(Kw::NOT);
        if (at_kw(Kw::DISTINCT)) {
            advance();
            expect_kw(Kw::FROM);
            IsDistinctFrom* distinct = make<IsDistinctFrom>(left->pos);
            distinct->negated = negated;
            distinct->left = left;
            distinct->right = parse_expr(kPrecIs);
            return distinct;
        }
        IsCheck* check = make<IsCheck>(left->pos);
        check->expr = left;
        if (accept_kw(Kw::NULL_)) {
            check->test = negated ? IsTest::NotNull : IsTest::Null;
        } else if (accept_kw(Kw::TRUE)) {
            check->test = negated ? IsTest::NotTrue : IsTest::True;
        } else if (accept_kw(Kw::FALSE)) {
            check->test = negated ? IsTest::NotFalse : IsTest::False;
        } else if (accept_kw(Kw::UNKNOWN)) {
            check->test = negated ? IsTest::NotUnknown : IsTest::Unknown;
        } else {
            fail_expected("NULL, TRUE, FALSE, UNKNOWN or DISTINCT FROM");
        }
        return check;
    }

    // [NOT] IN / BETWEEN / LIKE and friends; NOT is already consumed when negated.
    const Expr* parse_negatable(const Expr* left, bool negated) {
        const Token& t = peek();
        Kw k = t.kind == Tok::Word ? t.kw : Kw::None;
        if (k == Kw::IN) {
            advance();
            if (at_kw(Kw::UNNEST) && peek(1).kind == Tok::LParen) {
                advance();
                advance();
                InUnnest* in = make<InUnnest>(left->pos);
                in->expr = left;
                in->negated = negated;
                {
                    Nest nest(*this);
                    in->array = parse_expr(0);
                }
                expect(Tok::RParen);
                return in;
            }
            expect(Tok::LParen);
            ParenBody body;
            {
                Nest nest(*this);
                body = parse_paren_body(/*allow_empty=*/true);
            }
            expect(Tok::RParen);
            if (body.query) {
                InSubquery* in = make<InSubquery>(left->pos);
                in->expr = left;
                in->negated = negated;
                in->query = body.query;
                return in;
            }
            InList* in = make<InList>(left->pos);
            in->expr = left;
            in->negated = negated;
            in->list = body.items;
            return in;
        }
        if (k == Kw::BETWEEN) {
            advance();
            Between* between = make<Between>(left->pos);
            between->expr = left;
            between->negated = negated;
            between->symmetric = accept_kw(Kw::SYMMETRIC);
            between->low = parse_expr(kPrecCmp);
            expect_kw(Kw::AND);
            between->high = parse_expr(kPrecCmp);
            return between;
        }
        if (like_keyword(k)) {
            advance();
            Like* like = make<Like>(left->pos);
            like->expr = left;
            like->negated = negated;
            switch (k) {
                case Kw::LIKE: like->op = LikeOp::Like; break;
                case Kw::ILIKE: like->op = LikeOp::ILike; break;
                case Kw::RLIKE: like->op = LikeOp::RLike; break;
                case Kw::REGEXP: like->op = LikeOp::Regexp; break;
                case Kw::GLOB: like->op = LikeOp::Glob; break;
                default:
                    like->op = LikeOp::SimilarTo;
                    expect_kw(Kw::TO);
                    break;
            }
            if ((at_kw(Kw::ANY) || at_kw(Kw::ALL) || at_kw(Kw::SOME)) && peek(1).kind == Tok::LParen) {
                like->quantifier = at_kw(Kw::ANY) ? LikeQuantifier::Any
                                   : at_kw(Kw::ALL) ? LikeQuantifier::All
                                                    : LikeQuantifier::Some;
                advance();
                // The patterns: a parenthesised list, kept as a tuple or nested expression.
                like->pattern = parse_prefix();
            } else {
                like->pattern = parse_expr(kPrecCmp);
            }
            if (accept_kw(Kw::ESCAPE)) like->escape = parse_expr(kPrecCmp);
            return like;
        }
        fail_expected("IN, BETWEEN or LIKE");
    }

    const Expr* parse_subscript(const Expr* left) {
        expect(Tok::LBracket);
        Subscript* subscript = make<Subscript>(left->pos);
        subscript->expr = left;
        Nest nest(*this);
        bool saved = colon_paths_;
        colon_paths_ = false;
        if (!at(Tok::Colon) && !at(Tok::DoubleColon) && !at(Tok::RBracket)) subscript->index = parse_expr(0);
        if (accept(Tok::DoubleColon)) {
            // [lower::stride]: "::" is two colons here.
            subscript->slice = true;
            subscript->has_stride = true;
            if (!at(Tok::RBracket)) subscript->stride = parse_expr(0);
        } else if (accept(Tok::Colon)) {
            subscript->slice = true;
            if (!at(Tok::Colon) && !at(Tok::RBracket)) subscript->upper = parse_expr(0);
            if (accept(Tok::Colon)) {
                subscript->has_stride = true;
                if (!at(Tok::RBracket)) subscript->stride = parse_expr(0);
            }
        } else if (!subscript->index) {
            fail_expected("an expression");
        }
        colon_paths_ = saved;
        expect(Tok::RBracket);
        return subscript;
    }

    const Expr* parse_json_path(const Expr* left) {
        JsonPath* path = make<JsonPath>(left->pos);
        path->expr = left;
        std::size_t mark = begin_list();
        // The first step follows ":"; then ".key", "[index]" and further ":key" steps.
        for (;;) {
            PathStep step;
            if (at(Tok::Colon) && is_name_token(peek(1))) {
                advance();
                step.colon = true;
                step.kind = peek().kind == Tok::QuotedIdent ? PathStepKind::QuotedKey : PathStepKind::Key;
                step.key = take_ident();
            } else if (at(Tok::Dot) && is_name_token(peek(1))) {
                advance();
                step.kind = peek().kind == Tok::QuotedIdent ? PathStepKind::QuotedKey : PathStepKind::Key;
                step.key = take_ident();
            } else if (at(Tok::LBracket)) {
                advance();
                Nest nest(*this);
                step.kind = PathStepKind::Index;
                bool saved = colon_paths_;
                colon_paths_ = false;
                step.index = parse_expr(0);
                colon_paths_ = saved;
                expect(Tok::RBracket);
            } else {
                break;
            }
            push_item(step);
        }
        path->steps = end_list<PathStep>(mark);
        return path;
    }

    // The inside of "(" ... ")" where either a query or expressions may stand, after
    // the "(". A parenthesised query followed by a set operator continues as a query.
    struct ParenBody {
        const Query* query = nullptr;
        NodeList<const Expr*> items;
    };

    ParenBody parse_paren_body(bool allow_empty) {
        ParenBody out;
        if (starts_query_word(peek())) {
            out.query = parse_query();
            return out;
        }
        if (allow_empty && at(Tok::RParen)) return out;
        std::size_t mark = begin_list();
        if (at(Tok::LParen)) {
            Pos inner_pos = peek().pos();
            advance();
            ParenBody inner;
            {
                Nest nest(*this);
                inner = parse_paren_body(false);
            }
            expect(Tok::RParen);
            const Expr* first;
            if (inner.query) {
                if (continues_query()) {
                    ParenQuery* paren = make<ParenQuery>(inner_pos);
                    paren->query = inner.query;
                    scratch_.resize(mark);
                    out.query = continue_query(paren);
                    return out;
                }
                Subquery* subquery = make<Subquery>(inner_pos);
                subquery->query = inner.query;
                first = subquery;
            } else {
                first = wrap_paren_items(inner_pos, inner.items);
            }
            first = parse_infix_loop(first, 0);
            push_item(first);
        } else {
            push_item(parse_expr(0));
        }
        while (accept(Tok::Comma)) push_item(parse_expr(0));
        out.items = end_list<const Expr*>(mark);
        return out;
    }

    const Expr* wrap_paren_items(Pos pos, NodeList<const Expr*> items) {
        if (items.size() == 1) {
            Nested* nested = make<Nested>(pos);
            nested->inner = items[0];
            return nested;
        }
        Tuple* tuple = make<Tuple>(pos);
        tuple->items = items;
        return tuple;
    }

    // The token at the cursor as a literal, its text as written.
    const Literal* take_literal(LiteralKind kind) {
        const Token& t = peek();
        Literal* literal = make<Literal>(t.pos());
        literal->literal_kind = kind;
        literal->text = text(t);
        advance();
        return literal;
    }

    const Expr* parse_prefix() {
        const Token& t = peek();
        Pos pos = t.pos();
        switch (t.kind) {
            case Tok::Number:
                return take_literal(LiteralKind::Number);
            case Tok::String:
                return take_literal(static_cast<LiteralKind>(t.sub));
            case Tok::Placeholder:
            case Tok::Question:
                return take_literal(LiteralKind::Placeholder);
            case Tok::Colon: {
                // :name, written without a space.
                const Token& name = peek(1);
                if (name.kind == Tok::Word && name.offset == t.offset + 1) {
                    Literal* literal = make<Literal>(pos);
                    literal->literal_kind = LiteralKind::Placeholder;
                    literal->text = src_.substr(t.offset, name.offset + name.length - t.offset);
                    advance();
                    advance();
                    return literal;
                }
                break;
            }
            case Tok::LParen: {
                advance();
                ParenBody body;
                {
                    Nest nest(*this);
                    body = parse_paren_body(false);
                }
                expect(Tok::RParen);
                if (body.query) {
                    Subquery* subquery = make<Subquery>(pos);
                    subquery->query = body.query;
                    return subquery;
                }
                return wrap_paren_items(pos, body.items);
            }
            case Tok::LBracket: {
                Array* array = make<Array>(pos);
                parse_array_elements(array);
                return array;
            }
            case Tok::LBrace:
                return parse_brace_struct();
            case Tok::Minus:
            case Tok::Plus:
            case Tok::Tilde: {
                Unary* unary = make<Unary>(pos);
                unary->op = t.kind == Tok::Minus ? UnaryOp::Minus : t.kind == Tok::Plus ? UnaryOp::Plus : UnaryOp::BitNot;
                advance();
                Nest nest(*this);
                unary->operand = parse_expr(kPrecUnary);
                return unary;
            }
            case Tok::Word:
                return parse_word_prefix();
            case Tok::QuotedIdent:
                return parse_name_expr();
            default:
                break;
        }
        fail_expected("an expression");
    }

    const Expr* parse_word_prefix() {
        const Token& t = peek();
        Pos pos = t.pos();
        Tok next = peek(1).kind;
        switch (t.kw) {
            case Kw::NULL_:
                return take_literal(LiteralKind::Null);
            case Kw::TRUE:
                return take_literal(LiteralKind::True);
            case Kw::FALSE:
                return take_literal(LiteralKind::False);
            case Kw::NOT: {
                advance();
                Unary* unary = make<Unary>(pos);
                unary->op = UnaryOp::Not;
                Nest nest(*this);
                unary->operand = parse_expr(kPrecNot);
                return unary;
            }
            case Kw::CASE:
                return parse_case();
            case Kw::CAST:
            case Kw::TRY_CAST:
            case Kw::SAFE_CAST:
                if (next == Tok::LParen) return parse_cast();
                break;
            case Kw::EXISTS:
                // EXISTS (query); Spark's exists(array, x -> ...) is a call.
                if (next == Tok::LParen && (starts_query_word(peek(2)) || peek(2).kind == Tok::LParen)) {
                    advance();
                    advance();
                    Exists* exists = make<Exists>(pos);
                    exists->query = parse_nested_query_and_close();
                    return exists;
                }
                break;
            case Kw::INTERVAL:
                // INTERVAL '1' DAY; a column named interval otherwise (interval, interval > 1).
                if (starts_operand(peek(1))) return parse_interval();
                break;
            case Kw::APPROXIMATE:
                // Redshift: APPROXIMATE COUNT(DISTINCT x)
                if (peek(1).kind == Tok::Word && peek(2).kind == Tok::LParen &&
                    !reserved_in_expression(peek(1).kw)) {
                    advance();
                    const Expr* call = parse_name_expr();
                    auto* function = const_cast<Function*>(call->as<Function>());
                    function->approximate = true;
                    function->pos = pos;
                    return function;
                }
                break;
            case Kw::PRIOR:
                if (prior_operator_ && starts_operand(peek(1))) return parse_word_unary(UnaryOp::Prior);
                break;
            case Kw::CONNECT_BY_ROOT:
                if (starts_operand(peek(1))) return parse_word_unary(UnaryOp::ConnectByRoot);
                break;
            case Kw::EXTRACT:
                if (next == Tok::LParen) return parse_extract();
                break;
            case Kw::SUBSTRING:
            case Kw::SUBSTR:
                if (next == Tok::LParen) return parse_substring();
                break;
            case Kw::POSITION:
                if (next == Tok::LParen) return parse_position();
                break;
            case Kw::TRIM:
                if (next == Tok::LParen) return parse_trim();
                break;
            case Kw::ARRAY:
                if (next == Tok::LBracket) {
                    advance();
                    Array* array = make<Array>(pos);
                    array->keyword = true;
                    parse_array_elements(array);
                    return array;
                }
                if (next == Tok::LParen && starts_query_word(peek(2))) {
                    advance();
                    advance();
                    Array* array = make<Array>(pos);
                    array->keyword = true;
                    array->query = parse_nested_query_and_close();
                    return array;
                }
                if (next == Tok::Lt) {
                    Array* array = make<Array>(pos);
                    array->keyword = true;
                    const DataType* type = parse_data_type();
                    if (!type->fields.empty()) array->element_type = type->fields[0]->type;
                    parse_array_elements(array);
                    return array;
                }
                break;
            case Kw::STRUCT:
                if (next == Tok::LParen || next == Tok::Lt) return parse_keyword_struct();
                break;
            case Kw::MAP:
                if (next == Tok::LBrace) return parse_map();
                break;
            case Kw::ANY:
            case Kw::ALL:
            case Kw::SOME:
                if (next == Tok::LParen) {
                    Quantified* quantified = make<Quantified>(pos);
                    quantified->quantifier = t.kw == Kw::ANY ? Quantifier::Any : t.kw == Kw::ALL ? Quantifier::All : Quantifier::Some;
                    advance();
                    advance();
                    {
                        Nest nest(*this);
                        if (starts_query_word(peek())) {
                            quantified->query = parse_query();
                        } else {
                            quantified->expr = parse_expr(0);
                        }
                    }
                    expect(Tok::RParen);
                    return quantified;
                }
                break;
            case Kw::GROUPING:
                if (accept_kw_pair(Kw::GROUPING, Kw::SETS)) {
                    GroupingSets* sets = make<GroupingSets>(pos);
                    sets->items = parse_grouping_list();
                    return sets;
                }
                break;
            case Kw::ROLLUP:
                if (next == Tok::LParen) {
                    advance();
                    Rollup* rollup = make<Rollup>(pos);
                    rollup->items = parse_grouping_list();
                    return rollup;
                }
                break;
            case Kw::CUBE:
                if (next == Tok::LParen) {
                    advance();
                    Cube* cube = make<Cube>(pos);
                    cube->items = parse_grouping_list();
                    return cube;
                }
                break;
            default:
                break;
        }
        if (niladic_keyword(t.kw) && next != Tok::LParen) {
            Function* function = make<Function>(pos);
            function->name = one_item_list(take_ident());
            function->parens = false;
            return function;
        }
        if (typed_string_keyword(t.kw)) {
            if (next == Tok::String) return parse_typed_string();
            if ((at_kw(1, Kw::WITH) || at_kw(1, Kw::WITHOUT)) && at_kw(2, Kw::TIME) && at_kw(3, Kw::ZONE) &&
                peek(4).kind == Tok::String)
                return parse_typed_string();
        }
        // WINDOW(...) is a function in some dialects; otherwise a reserved word here
        // ends or continues a clause.
        if (reserved_in_expression(t.kw) && !(t.kw == Kw::WINDOW && next == Tok::LParen))
            fail_expected("an expression");
        return parse_name_expr();
    }

    // PRIOR x, CONNECT_BY_ROOT x: bind like the other prefix operators.
    const Expr* parse_word_unary(UnaryOp op) {
        Unary* unary = make<Unary>(peek().pos());
        unary->op = op;
        advance();
        Nest nest(*this);
        unary->operand = parse_expr(kPrecUnary);
        return unary;
    }

    // May the token begin an expression's operand?
    bool starts_operand(const Token& t) const noexcept {
        switch (t.kind) {
            case Tok::Number:
            case Tok::String:
            case Tok::Placeholder:
            case Tok::Question:
            case Tok::QuotedIdent:
            case Tok::LParen:
            case Tok::LBracket:
            case Tok::LBrace:
            case Tok::Minus:
            case Tok::Plus:
            case Tok::Tilde:
                return true;
            case Tok::Word:
                // Not a word that ends or continues the clause (FROM, AS, DESC, OVER, ...).
                return !reserved_for_column_alias(t.kw) || t.kw == Kw::NOT;
            default:
                return false;
        }
    }

    // ( item, ... ) for GROUPING SETS, ROLLUP and CUBE; () is the empty set.
    NodeList<const Expr*> parse_grouping_list() {
        expect(Tok::LParen);
        Nest nest(*this);
        NodeList<const Expr*> items = parse_comma_list<const Expr*>([&] { return parse_grouping_item(); });
        expect(Tok::RParen);
        return items;
    }

    // An identifier, a dotted name, or a function call.
    const Expr* parse_name_expr() {
        Pos pos = peek().pos();
        NodeList<Ident> parts = dotted_name(take_ident());
        if (at(Tok::LParen)) return parse_function_call(parts, pos);
        if (parts.size() == 1) {
            Identifier* identifier = make<Identifier>(pos);
            identifier->ident = parts[0];
            return identifier;
        }
        CompoundIdentifier* compound = make<CompoundIdentifier>(pos);
        compound->parts = parts;
        return compound;
    }

    // The arguments of a table function in FROM: expressions and named arguments.
    NodeList<const Expr*> parse_call_args() {
        return parse_comma_list<const Expr*>([&] { return parse_call_arg(); });
    }

    // One argument of a call: *, t.*, name => value, a lambda, or an expression.
    const Expr* parse_call_arg() {
        const Token& t = peek();
        if (t.kind == Tok::Star) {
            Wildcard* wildcard = make<Wildcard>(t.pos());
            advance();
            return wildcard;
        }
        if (is_name_token(t)) {
            const Token& n = peek(1);
            if (n.kind == Tok::FatArrow || n.kind == Tok::Assign) {
                NamedArgument* named = make<NamedArgument>(t.pos());
                named->name = take_ident();
                named->op = n.kind == Tok::FatArrow ? ArgOperator::RightArrow : ArgOperator::Assign;
                advance();
                named->value = parse_expr(0);
                return named;
            }
            if (qualified_wildcard_prefix() != 0) {
                QualifiedWildcard* wildcard = make<QualifiedWildcard>(t.pos());
                take_qualified_wildcard(wildcard->qualifier);
                return wildcard;
            }
            // x -> body (a lambda, unless the arrow reads a JSON key: x -> 'key').
            if (t.kind == Tok::Word && !reserved_in_expression(t.kw) && n.kind == Tok::Arrow &&
                peek(2).kind != Tok::String && peek(2).kind != Tok::Number) {
                Lambda* lambda = make<Lambda>(t.pos());
                lambda->params = one_item_list(take_ident());
                advance();
                Nest nest(*this);
                lambda->body = parse_expr(0);
                return lambda;
            }
        }
        // (x, y) -> body
        if (t.kind == Tok::LParen) {
            std::size_t k = 1;
            while (is_name_token(peek(k)) && peek(k + 1).kind == Tok::Comma && k < Tokens::kLookahead - 3) k += 2;
            if (is_name_token(peek(k)) && peek(k + 1).kind == Tok::RParen && peek(k + 2).kind == Tok::Arrow) {
                Lambda* lambda = make<Lambda>(t.pos());
                lambda->parens = true;
                advance();
                lambda->params = parse_comma_list<Ident>([&] { return take_ident(); });
                expect(Tok::RParen);
                expect(Tok::Arrow);
                Nest nest(*this);
                lambda->body = parse_expr(0);
                return lambda;
            }
        }
        return parse_expr(0);
    }

    // name ( [DISTINCT|ALL] args [ORDER BY ...] [LIMIT n] [IGNORE|RESPECT NULLS] )
    //   [IGNORE|RESPECT NULLS] [WITHIN GROUP (ORDER BY ...)] [FILTER (WHERE ...)] [OVER ...]
    const Expr* parse_function_call(NodeList<Ident> name, Pos pos) {
        Function* function = make<Function>(pos);
        function->name = name;
        expect(Tok::LParen);
        {
            Nest nest(*this);
            if (!at(Tok::RParen)) {
                if (accept_kw(Kw::DISTINCT)) {
                    function->quantifier = ArgQuantifier::Distinct;
                } else if (at_kw(Kw::ALL) && peek(1).kind != Tok::LParen) {
                    advance();
                    function->quantifier = ArgQuantifier::All;
                }
                function->args = parse_call_args();
                parse_call_tail(function);
            }
            expect(Tok::RParen);
        }
        parse_function_suffix(function);
        return function;
    }

    // The clauses inside a call's parentheses after its arguments.
    void parse_call_tail(Function* function) {
        function->inner_nulls = parse_null_treatment();
        function->inner_nulls_first = function->inner_nulls != NullTreatment::None;
        if (accept_kw_pair(Kw::ORDER, Kw::BY)) function->order_by = parse_order_by_list();
        if (accept_kw(Kw::LIMIT)) function->limit = parse_expr(0);
        if (!function->inner_nulls_first) function->inner_nulls = parse_null_treatment();
    }

    NullTreatment parse_null_treatment() {
        if ((at_kw(Kw::IGNORE) || at_kw(Kw::RESPECT)) && at_kw(1, Kw::NULLS)) {
            NullTreatment treatment = at_kw(Kw::IGNORE) ? NullTreatment::IgnoreNulls : NullTreatment::RespectNulls;
            advance();
            advance();
            return treatment;
        }
        return NullTreatment::None;
    }

    void parse_function_suffix(Function* function) {
        function->nulls = parse_null_treatment();
        if (accept_kw_pair(Kw::WITHIN, Kw::GROUP)) {
            expect(Tok::LParen);
            Nest nest(*this);
            expect_kw(Kw::ORDER);
            expect_kw(Kw::BY);
            function->has_within_group = true;
            function->within_group = parse_order_by_list();
            expect(Tok::RParen);
        }
        if (at_kw(Kw::FILTER) && peek(1).kind == Tok::LParen) {
            advance();
            advance();
            Nest nest(*this);
            expect_kw(Kw::WHERE);
            function->filter = parse_expr(0);
            expect(Tok::RParen);
        }
        if (at_kw(Kw::OVER)) {
            advance();
            if (at(Tok::LParen)) {
                function->over = parse_window_spec();
            } else {
                function->over_name = parse_ident("a window name or '('");
            }
        }
    }

    const Expr* parse_case() {
        Case* node = make<Case>(peek().pos());
        expect_kw(Kw::CASE);
        Nest nest(*this);
        if (!at_kw(Kw::WHEN)) node->operand = parse_expr(0);
        std::size_t mark = begin_list();
        do {
            expect_kw(Kw::WHEN);
            WhenClause when;
            when.condition = parse_expr(0);
            expect_kw(Kw::THEN);
            when.result = parse_expr(0);
            push_item(when);
        } while (at_kw(Kw::WHEN));
        node->whens = end_list<WhenClause>(mark);
        if (accept_kw(Kw::ELSE)) node->else_result = parse_expr(0);
        expect_kw(Kw::END);
        return node;
    }

    const Expr* parse_cast() {
        Cast* cast = make<Cast>(peek().pos());
        Kw k = peek().kw;
        cast->cast_kind = k == Kw::CAST ? CastKind::Cast : k == Kw::TRY_CAST ? CastKind::TryCast : CastKind::SafeCast;
        advance();
        expect(Tok::LParen);
        Nest nest(*this);
        cast->expr = parse_expr(0);
        expect_kw(Kw::AS);
        cast->type = parse_data_type();
        if (accept_kw(Kw::FORMAT)) cast->format = parse_expr(0);
        expect(Tok::RParen);
        return cast;
    }

    const Expr* parse_interval() {
        Interval* interval = make<Interval>(peek().pos());
        expect_kw(Kw::INTERVAL);
        {
            Nest nest(*this);
            interval->value = parse_expr(kPrecUnary);
        }
        if (peek().kind == Tok::Word && is_date_part(peek().kw)) {
            interval->leading_unit = take_ident();
            interval->leading_precision = parse_unit_precision();
            if (at_kw(Kw::TO) && peek(1).kind == Tok::Word && is_date_part(peek(1).kw)) {
                advance();
                interval->trailing_unit = take_ident();
                interval->trailing_precision = parse_unit_precision();
            }
        }
        return interval;
    }

    std::string_view parse_unit_precision() {
        if (at(Tok::LParen) && peek(1).kind == Tok::Number && peek(2).kind == Tok::RParen) {
            std::string_view digits = text(peek(1));
            advance();
            advance();
            advance();
            return digits;
        }
        return {};
    }

    const Expr* parse_extract() {
        Extract* extract = make<Extract>(peek().pos());
        advance();
        expect(Tok::LParen);
        Nest nest(*this);
        if (peek().kind == Tok::String) {
            // EXTRACT('year' FROM x)
            extract->field = ident_of(peek());
            extract->field.quote = QuoteStyle::Single;
            extract->field.value = text(peek()).substr(1, text(peek()).size() - 2);
            advance();
        } else if (is_name_token(peek())) {
            extract->field = take_ident();
            if (at(Tok::LParen) && is_name_token(peek(1)) && peek(2).kind == Tok::RParen) {
                advance();
                extract->field_argument = take_ident();  // WEEK(SUNDAY)
                advance();
            }
        } else {
            fail_expected("a date part");
        }
        expect_kw(Kw::FROM);
        extract->expr = parse_expr(0);
        expect(Tok::RParen);
        return extract;
    }

    // SUBSTRING(x FROM a FOR b); the comma form continues as a plain call.
    const Expr* parse_substring() {
        Pos pos = peek().pos();
        Ident name = take_ident();
        expect(Tok::LParen);
        const Expr* first;
        {
            Nest nest(*this);
            first = parse_expr(0);
            if (at_kw(Kw::FROM) || at_kw(Kw::FOR)) {
                Substring* substring = make<Substring>(pos);
                substring->name = name;
                substring->expr = first;
                if (accept_kw(Kw::FROM)) substring->from = parse_expr(0);
                if (accept_kw(Kw::FOR)) substring->length = parse_expr(0);
                expect(Tok::RParen);
                return substring;
            }
        }
        return finish_plain_call(name, pos, first);
    }

    // A plain call whose first argument is already parsed (the "(" is consumed).
    const Expr* finish_plain_call(Ident name, Pos pos, const Expr* first) {
        Function* function = make<Function>(pos);
        function->name = one_item_list(name);
        {
            Nest nest(*this);
            std::size_t mark = begin_list();
            push_item(first);
            while (accept(Tok::Comma)) push_item(parse_call_arg());
            function->args = end_list<const Expr*>(mark);
            parse_call_tail(function);
            expect(Tok::RParen);
        }
        parse_function_suffix(function);
        return function;
    }

    // POSITION(needle IN haystack); the comma form continues as a plain call.
    const Expr* parse_position() {
        Pos pos = peek().pos();
        Ident name = take_ident();
        expect(Tok::LParen);
        const Expr* first;
        {
            Nest nest(*this);
            first = parse_expr(kPrecCmp);
            if (at_kw(Kw::IN)) {
                advance();
                Position* position = make<Position>(pos);
                position->needle = first;
                position->haystack = parse_expr(0);
                expect(Tok::RParen);
                return position;
            }
            first = parse_infix_loop(first, 0);
        }
        return finish_plain_call(name, pos, first);
    }

    // TRIM([BOTH|LEADING|TRAILING] [chars] FROM x); TRIM(x [, chars]) is a plain call.
    const Expr* parse_trim() {
        Pos pos = peek().pos();
        Ident name = take_ident();
        expect(Tok::LParen);
        const Expr* first = nullptr;
        {
            Nest nest(*this);
            TrimWhere where = TrimWhere::None;
            if (accept_kw(Kw::BOTH)) {
                where = TrimWhere::Both;
            } else if (accept_kw(Kw::LEADING)) {
                where = TrimWhere::Leading;
            } else if (accept_kw(Kw::TRAILING)) {
                where = TrimWhere::Trailing;
            }
            if (where == TrimWhere::None || !at_kw(Kw::FROM)) first = parse_expr(0);
            if (where != TrimWhere::None || at_kw(Kw::FROM)) {
                expect_kw(Kw::FROM);
                Trim* trim = make<Trim>(pos);
                trim->where = where;
                trim->chars = first;
                trim->expr = parse_expr(0);
                expect(Tok::RParen);
                return trim;
            }
        }
        return finish_plain_call(name, pos, first);
    }

    const Expr* parse_typed_string() {
        TypedString* typed = make<TypedString>(peek().pos());
        typed->type = parse_data_type();
        if (peek().kind != Tok::String) fail_expected("a string");
        typed->value = static_cast<const Literal*>(parse_prefix());
        return typed;
    }

    // [ elements ] after an optional ARRAY keyword or type.
    void parse_array_elements(Array* array) {
        expect(Tok::LBracket);
        Nest nest(*this);
        bool saved = colon_paths_;
        colon_paths_ = true;
        if (!at(Tok::RBracket)) array->elements = parse_expr_list();
        colon_paths_ = saved;
        expect(Tok::RBracket);
    }

    // STRUCT(1 AS a, ...) and STRUCT<a INT>(1, ...)
    const Expr* parse_keyword_struct() {
        Struct* node = make<Struct>(peek().pos());
        node->style = StructStyle::Keyword;
        if (peek(1).kind == Tok::Lt) {
            node->type = parse_data_type();
        } else {
            advance();
        }
        expect(Tok::LParen);
        Nest nest(*this);
        node->fields = parse_comma_list_or_none<StructField>(Tok::RParen, [&] {
            StructField field;
            field.value = parse_expr(0);
            if (accept_kw(Kw::AS)) field.name = parse_alias_after_as();
            return field;
        });
        expect(Tok::RParen);
        return node;
    }

    // A struct key: a word, a quoted identifier or a plain string.
    Ident parse_struct_key() {
        const Token& t = peek();
        if (t.kind == Tok::String && t.sub == static_cast<std::uint8_t>(LiteralKind::String)) return string_ident();
        if (is_name_token(t)) return take_ident();
        fail_expected("a key");
    }

    // {'a': 1, b: 2}
    const Expr* parse_brace_struct() {
        Struct* node = make<Struct>(peek().pos());
        node->style = StructStyle::Braces;
        expect(Tok::LBrace);
        Nest nest(*this);
        node->fields = parse_comma_list_or_none<StructField>(Tok::RBrace, [&] {
            StructField field;
            field.name = parse_struct_key();
            expect(Tok::Colon);
            field.value = parse_expr(0);
            return field;
        });
        expect(Tok::RBrace);
        return node;
    }

    // MAP {k: v, ...}
    const Expr* parse_map() {
        Map* map = make<Map>(peek().pos());
        expect_kw(Kw::MAP);
        expect(Tok::LBrace);
        Nest nest(*this);
        bool saved = colon_paths_;
        colon_paths_ = false;
        map->entries = parse_comma_list_or_none<MapEntry>(Tok::RBrace, [&] {
            MapEntry entry;
            entry.key = parse_expr(0);
            expect(Tok::Colon);
            entry.value = parse_expr(0);
            return entry;
        });
        colon_paths_ = saved;
        expect(Tok::RBrace);
        return map;
    }

    // ---------------------------------------------------------------------------
    // Types

    bool at_gt() const noexcept { return at(Tok::Gt) || at(Tok::ShiftRight); }
    // Consumes one ">"; a ">>" token is taken in two halves.
    void expect_gt() {
        if (at(Tok::Gt)) {
            advance();
            return;
        }
        if (at(Tok::ShiftRight)) {
            if (half_gt_) {
                half_gt_ = false;
                advance();
            } else {
                half_gt_ = true;
            }
            return;
        }
        fail_expected("'>'");
    }

    const DataType* parse_data_type() {
        bool outermost = type_depth_ == 0;
        ++type_depth_;
        const DataType* type = parse_data_type_inner();
        --type_depth_;
        if (outermost && half_gt_) {
            half_gt_ = false;
            fail_expected("the end of the type");
        }
        return type;
    }

    const DataType* parse_data_type_inner() {
        DataType* type = arena_.make<DataType>();
        type->pos = peek().pos();
        if (!is_name_token(peek())) fail_expected("a data type");
        std::size_t mark = begin_list();
        Ident first = take_ident();
        push_item(first);
        bool keyword_type = first.quote == QuoteStyle::None;
        auto word_is = [&](std::string_view w) { return peek().kind == Tok::Word && ascii_iequals(text(peek()), w); };
        if (at(Tok::Dot)) {
            type->dotted = true;
            while (at(Tok::Dot) && is_name_token(peek(1))) {
                advance();
                push_item(take_ident());
            }
        } else if (keyword_type) {
            std::string_view f = first.value;
            if (ascii_iequals(f, "DOUBLE") && word_is("PRECISION")) {
                push_item(take_ident());
            } else if ((ascii_iequals(f, "CHARACTER") || ascii_iequals(f, "CHAR") || ascii_iequals(f, "BIT")) &&
                       word_is("VARYING")) {
                push_item(take_ident());
            } else if (ascii_iequals(f, "NATIONAL") && (word_is("CHARACTER") || word_is("CHAR"))) {
                push_item(take_ident());
                if (word_is("VARYING")) push_item(take_ident());
            } else if ((ascii_iequals(f, "UNSIGNED") || ascii_iequals(f, "SIGNED")) &&
                       (word_is("INT") || word_is("INTEGER") || word_is("BIGINT"))) {
                push_item(take_ident());
            } else if (ascii_iequals(f, "INTERVAL") && peek().kind == Tok::Word && is_date_part(peek().kw)) {
                push_item(take_ident());
                if (at_kw(Kw::TO) && peek(1).kind == Tok::Word && is_date_part(peek(1).kw)) {
                    push_item(take_ident());
                    push_item(take_ident());
                }
            }
        }
        type->words = end_list<Ident>(mark);
        std::string_view f = first.value;
        bool composite = keyword_type && (ascii_iequals(f, "ARRAY") || ascii_iequals(f, "STRUCT") ||
                                          ascii_iequals(f, "MAP") || ascii_iequals(f, "ROW") ||
                                          ascii_iequals(f, "UNION") || ascii_iequals(f, "RANGE") ||
                                          ascii_iequals(f, "OBJECT") || ascii_iequals(f, "LIST"));
        bool paren_fields = keyword_type && (ascii_iequals(f, "STRUCT") || ascii_iequals(f, "MAP") ||
                                             ascii_iequals(f, "ROW") || ascii_iequals(f, "UNION") ||
                                             ascii_iequals(f, "OBJECT"));
        if (composite && at(Tok::Lt)) {
            advance();
            type->field_brackets = '<';
            type->fields = parse_type_fields(/*angle=*/true);
            expect_gt();
        } else if (paren_fields && at(Tok::LParen) && is_name_token(peek(1))) {
            advance();
            type->field_brackets = '(';
            type->fields = parse_type_fields(/*angle=*/false);
            expect(Tok::RParen);
        } else if (at(Tok::LParen) && !half_gt_) {
            advance();
            type->has_params = true;
            type->params = parse_comma_list_or_none<std::string_view>(Tok::RParen, [&] { return parse_type_param(); });
            expect(Tok::RParen);
        }
        if (keyword_type && !half_gt_ && (at_kw(Kw::WITH) || at_kw(Kw::WITHOUT)) &&
            (ascii_iequals(f, "TIMESTAMP") || ascii_iequals(f, "TIME"))) {
            // WITH TIME ZONE, WITHOUT TIME ZONE, WITH LOCAL TIME ZONE
            std::size_t words = 0;
            if (at_kw(1, Kw::TIME) && at_kw(2, Kw::ZONE)) {
                words = 3;
            } else if (at_kw(1, Kw::LOCAL) && at_kw(2, Kw::TIME) && at_kw(3, Kw::ZONE)) {
                words = 4;
            }
            std::size_t smark = begin_list();
            for (std::size_t i = 0; i < words; ++i) push_item(take_ident());
            type->suffix_words = end_list<Ident>(smark);
        }
        if (keyword_type && !half_gt_ && word_is("UNSIGNED")) type->suffix_words = one_item_list(take_ident());
        if (!half_gt_) {
            // [] or [n], any number of times.
            auto at_dimension = [&] {
                if (!at(Tok::LBracket)) return false;
                return peek(1).kind == Tok::RBracket || (peek(1).kind == Tok::Number && peek(2).kind == Tok::RBracket);
            };
            std::size_t dmark = begin_list();
            while (at_dimension()) {
                advance();
                if (at(Tok::Number)) {
                    push_item(text(peek()));
                    advance();
                } else {
                    push_item(std::string_view());
                }
                expect(Tok::RBracket);
            }
            type->array_dims = end_list<std::string_view>(dmark);
        }
        return type;
    }

    // One type parameter: its tokens up to "," or ")" as source text.
    std::string_view parse_type_param() {
        if (at(Tok::RParen) || at(Tok::Comma) || at(Tok::End)) fail_expected("a type parameter");
        std::size_t begin = peek().offset;
        std::size_t end = begin;
        int depth = 0;
        while (!at(Tok::End) && !at(Tok::Error)) {
            if (depth == 0 && (at(Tok::Comma) || at(Tok::RParen))) break;
            if (at(Tok::LParen)) {
                // A parenthesis inside a parameter is one more level, as anywhere else.
                ++depth;
                if (depth_ + depth > kMaxNesting) fail("recursion limit exceeded");
            }
            if (at(Tok::RParen)) --depth;
            end = peek().offset + peek().length;
            advance();
        }
        return src_.substr(begin, end - begin);
    }

    // The fields of a composite type: one more level of nesting.
    NodeList<const TypeField*> parse_type_fields(bool angle) {
        Nest nest(*this);
        std::size_t mark = begin_list();
        if ((angle && at_gt()) || (!angle && at(Tok::RParen))) return end_list<const TypeField*>(mark);
        do {
            TypeField* field = arena_.make<TypeField>();
            // A named field: name type, or name: type.
            if (is_name_token(peek()) && (peek(1).kind == Tok::Colon || is_name_token(peek(1)))) {
                field->name = take_ident();
                field->colon = accept(Tok::Colon);
            }
            field->type = parse_data_type();
            push_item(static_cast<const TypeField*>(field));
            if (half_gt_) break;
        } while (accept(Tok::Comma));
        return end_list<const TypeField*>(mark);
    }

    std::string_view src_;
    const Tokens& tokens_;
    const Token* toks_;
    Arena& arena_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    bool colon_paths_ = true;
    bool prior_operator_ = false;  // inside CONNECT BY, where PRIOR is an operator
    bool half_gt_ = false;  // the first half of a ">>" token has been consumed
    bool half_question_pipe_ = false;  // the "?" of a "?|" token has been consumed
    int type_depth_ = 0;
    std::vector<unsigned char> scratch_;
};

Result<SyntaxTree> parse(std::string_view sql) {
    constexpr const char* kPrefix = "sql parser error: ";
    if (sql.size() >= std::numeric_limits<std::uint32_t>::max())
        return make_error(std::string(kPrefix) + "input too large");
    try {
        Tokens tokens = tokenize(sql);
        SyntaxTree tree;
        Parser parser(sql, tokens, tree.arena_);
        tree.statements_ = parser.parse_statements();
        tree.source_ = sql;
        return tree;
    } catch (const ParseFailure& failure) {
        return make_error(std::string(kPrefix) + failure.message);
    } catch (const std::bad_alloc&) {
        return make_error(std::string(kPrefix) + "out of memory");
    }
}

}  // namespace vesk::sql
