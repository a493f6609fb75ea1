#include "sql/parser_internal.hpp"

namespace vesk::sql {

// ---------------------------------------------------------------------------
// Types

// Consumes one ">"; a ">>" token is taken in two halves.
void Parser::expect_gt() {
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

const DataType* Parser::parse_data_type() {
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

const DataType* Parser::parse_data_type_inner() {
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
        // Snowflake: CAST(o AS OBJECT(a INT) RENAME FIELDS | ADD FIELDS)
        if (ascii_iequals(f, "OBJECT") && (word_is("RENAME") || word_is("ADD")) && peek(1).kind == Tok::Word &&
            ascii_iequals(text(peek(1)), "FIELDS")) {
            std::size_t smark = begin_list();
            push_item(take_ident());
            push_item(take_ident());
            type->suffix_words = end_list<Ident>(smark);
        }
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
    if (!half_gt_ && !(typed_array_literal_ && type_depth_ == 1)) {
        // [] or [n], any number of times (not after the type of ARRAY<T>[...], whose
        // brackets hold the elements).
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
std::string_view Parser::parse_type_param() {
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
NodeList<const TypeField*> Parser::parse_type_fields(bool angle) {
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
        if (!half_gt_ && at_kw(Kw::NOT) && at_kw(1, Kw::NULL_)) {
            advance();
            advance();
            field->not_null = true;
        }
        push_item(static_cast<const TypeField*>(field));
        if (half_gt_) break;
    } while (accept(Tok::Comma));
    return end_list<const TypeField*>(mark);
}

}  // namespace vesk::sql
