#include "sql/parser_internal.hpp"

namespace vesk::sql {

// ---------------------------------------------------------------------------
// FROM

const FromItem* Parser::parse_from_item() {
    const Relation* relation = parse_relation();
    return parse_joins(relation);
}

const FromItem* Parser::parse_joins(const Relation* relation) {
    FromItem* item = make<FromItem>(relation->pos);
    item->relation = relation;
    std::size_t mark = begin_list();
    while (const Join* join = parse_join()) push_item(join);
    item->joins = end_list<const Join*>(mark);
    return item;
}

const Join* Parser::parse_join() {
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
            if (starts_set_operator(1)) return nullptr;  // BigQuery: INNER UNION ALL
            advance();
            expect_join_keyword();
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
        case Kw::ARRAY:
            if (word(1) != Kw::JOIN) return nullptr;
            advance();
            advance();
            op = JoinOperator::ArrayJoin;
            break;
        case Kw::LEFT:
            if (word(1) == Kw::ARRAY && word(2) == Kw::JOIN) {
                for (int k = 0; k < 3; ++k) advance();
                op = JoinOperator::LeftArrayJoin;
                break;
            }
            [[fallthrough]];
        case Kw::RIGHT:
        case Kw::FULL:
            if (word(1) != Kw::JOIN && word(1) != Kw::OUTER && word(1) != Kw::SEMI && word(1) != Kw::ANTI &&
                !(word(2) == Kw::JOIN && at_word(1, "DIRECTED")))
                return nullptr;
            if (starts_set_operator(word(1) == Kw::OUTER ? 2 : 1)) return nullptr;  // BigQuery: LEFT UNION ALL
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
            } else if (word(2) == Kw::JOIN &&
                       (word(1) == Kw::LEFT || word(1) == Kw::RIGHT || word(1) == Kw::FULL ||
                        word(1) == Kw::SEMI || word(1) == Kw::ANTI)) {
                switch (word(1)) {
                    case Kw::LEFT: op = JoinOperator::AsOfLeft; break;
                    case Kw::RIGHT: op = JoinOperator::AsOfRight; break;
                    case Kw::FULL: op = JoinOperator::AsOfFull; break;
                    case Kw::SEMI: op = JoinOperator::AsOfSemi; break;
                    default: op = JoinOperator::AsOfAnti; break;
                }
                advance();
                advance();
                advance();
            } else if (word(2) == Kw::OUTER && word(3) == Kw::JOIN &&
                       (word(1) == Kw::LEFT || word(1) == Kw::RIGHT || word(1) == Kw::FULL)) {
                // ASOF LEFT / RIGHT / FULL OUTER JOIN, kept as written.
                op = word(1) == Kw::LEFT    ? JoinOperator::AsOfLeftOuter
                     : word(1) == Kw::RIGHT ? JoinOperator::AsOfRightOuter
                                            : JoinOperator::AsOfFullOuter;
                for (int k = 0; k < 4; ++k) advance();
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
            if (t.kw == Kw::None && word(1) == Kw::JOIN && ascii_iequals(text(t), "DIRECTED")) {
                advance();
                advance();
                op = JoinOperator::Join;
                directed_ = true;
                break;
            }
            return nullptr;
    }
    Join* join = make<Join>(pos);
    join->op = op;
    join->directed = directed_;
    directed_ = false;
    if (op == JoinOperator::ArrayJoin || op == JoinOperator::LeftArrayJoin) {
        join->relation = parse_array_join_relation();
        return join;
    }
    join->relation = parse_relation();
    if (natural) {
        join->constraint = JoinConstraint::Natural;
        return join;
    }
    if (is_asof_join(op)) {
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

// The arrays after ClickHouse's [LEFT] ARRAY JOIN: expr [[AS] alias], ... The list
// runs to the first item not followed by a comma.
const Relation* Parser::parse_array_join_relation() {
    ArrayJoinRelation* relation = make<ArrayJoinRelation>(peek().pos());
    relation->items = parse_comma_list<ArrayJoinItem>([&] {
        ArrayJoinItem item;
        item.expr = parse_expr(0);
        if (accept_kw(Kw::AS))
            item.alias = parse_alias_after_as();
        else if (can_be_table_alias())
            item.alias = take_ident();
        return item;
    });
    return relation;
}

// [INNER | LEFT [OUTER|SEMI|ANTI] | RIGHT [...] | FULL [OUTER]] JOIN; after NATURAL
// also SEMI and ANTI (Spark). NATURAL CROSS JOIN stays an error: Spark rejects it.
JoinOperator Parser::parse_outer_join_operator(bool natural) {
    JoinOperator op;
    if (accept_kw(Kw::LEFT)) {
        if (accept_kw(Kw::OUTER)) {
            op = JoinOperator::LeftOuter;
        } else if (accept_kw(Kw::SEMI)) {
            op = JoinOperator::LeftSemi;
        } else if (accept_kw(Kw::ANTI)) {
            op = JoinOperator::LeftAnti;
        } else {
            op = JoinOperator::Left;
        }
    } else if (accept_kw(Kw::RIGHT)) {
        if (accept_kw(Kw::OUTER)) {
            op = JoinOperator::RightOuter;
        } else if (accept_kw(Kw::SEMI)) {
            op = JoinOperator::RightSemi;
        } else if (accept_kw(Kw::ANTI)) {
            op = JoinOperator::RightAnti;
        } else {
            op = JoinOperator::Right;
        }
    } else if (accept_kw(Kw::FULL)) {
        op = accept_kw(Kw::OUTER) ? JoinOperator::FullOuter : JoinOperator::Full;
    } else if (natural && accept_kw(Kw::INNER)) {
        op = JoinOperator::Inner;
    } else if (natural && accept_kw(Kw::SEMI)) {
        op = JoinOperator::Semi;  // Spark: NATURAL SEMI JOIN
    } else if (natural && accept_kw(Kw::ANTI)) {
        op = JoinOperator::Anti;
    } else {
        op = JoinOperator::Join;
    }
    expect_join_keyword();
    return op;
}

// JOIN, or Snowflake's DIRECTED JOIN (noted for the join being built).
void Parser::expect_join_keyword() {
    if (peek().kind == Tok::Word && peek().kw == Kw::None && at_kw(1, Kw::JOIN) && ascii_iequals(text(peek()), "DIRECTED")) {
        advance();
        directed_ = true;
    }
    expect_kw(Kw::JOIN);
}

// May the word at the cursor serve as a table alias written without AS?
bool Parser::can_be_table_alias() const noexcept {
    const Token& t = peek();
    if (t.kind == Tok::QuotedIdent) return true;
    if (t.kind != Tok::Word) return false;
    const Token& next = peek(1);
    // WINDOW begins the WINDOW clause only as WINDOW name AS (...); anywhere else
    // after a relation it is its alias (Snowflake: FROM events window).
    if (t.kw == Kw::WINDOW) return !(is_name_token(next) && peek(2).kind == Tok::Word && peek(2).kw == Kw::AS);
    if (reserved_for_table_alias(t.kw)) return keyword_alias_at_end(t);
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
        case Kw::ARRAY:
            // ClickHouse's ARRAY JOIN (and LEFT ARRAY JOIN's words after LEFT).
            return !join_word(next);
        case Kw::ANY:
            // ClickHouse's ANY [LEFT] JOIN, which the grammar does not have: read as
            // an alias, the word would turn it into a plain join.
            return !join_word(next);
        default:
            // ClickHouse's GLOBAL and PASTE joins, likewise.
            if (ascii_iequals(text(t), "GLOBAL")) return !join_word(next);
            if (ascii_iequals(text(t), "PASTE")) return !(next.kind == Tok::Word && next.kw == Kw::JOIN);
            return true;
    }
}

// Words that begin a join operator.
bool Parser::join_word(const Token& t) noexcept {
    if (t.kind != Tok::Word) return false;
    switch (t.kw) {
        case Kw::JOIN:
        case Kw::INNER:
        case Kw::LEFT:
        case Kw::RIGHT:
        case Kw::FULL:
        case Kw::CROSS:
        case Kw::SEMI:
        case Kw::ANTI:
        case Kw::ASOF:
        case Kw::ANY:
        case Kw::ALL:
        case Kw::ARRAY:
            return true;
        default:
            return false;
    }
}

const TableAlias* Parser::parse_table_alias_opt(bool typed_columns) {
    Ident name;
    if (accept_kw(Kw::AS)) {
        if (typed_columns && at(Tok::LParen) && is_name_token(peek(1)) && peek(2).kind != Tok::Comma &&
            peek(2).kind != Tok::RParen) {
            // A column definition list with no alias name: f(x) AS (a int, b text).
            TableAlias* alias = arena_.make<TableAlias>();
            parse_alias_columns(alias, true);
            return alias;
        }
        if (at(Tok::LParen) && is_name_token(peek(1))) {
            // Columns without a name: (VALUES ...) AS (a, b), UNNEST(x) AS (v).
            TableAlias* alias = arena_.make<TableAlias>();
            parse_alias_columns(alias, typed_columns);
            return alias;
        }
        name = parse_alias_after_as();
    } else if (can_be_table_alias()) {
        name = take_ident();
    } else {
        return nullptr;
    }
    TableAlias* alias = arena_.make<TableAlias>();
    alias->name = name;
    if (at(Tok::LParen) && is_name_token(peek(1))) parse_alias_columns(alias, typed_columns);
    return alias;
}

// ( name, ... ), or after a function call ( name type, ... ): either every column has
// a type or none has.
void Parser::parse_alias_columns(TableAlias* alias, bool typed_columns) {
    if (!typed_columns || peek(2).kind == Tok::Comma || peek(2).kind == Tok::RParen) {
        alias->columns = parse_paren_ident_list();
        return;
    }
    expect(Tok::LParen);
    std::size_t names = begin_list();
    std::vector<const DataType*> types;
    do {
        push_item(parse_ident());
        types.push_back(parse_data_type());
    } while (accept(Tok::Comma));
    expect(Tok::RParen);
    alias->columns = end_list<Ident>(names);
    std::size_t mark = begin_list();
    for (const DataType* type : types) push_item(type);
    alias->column_types = end_list<const DataType*>(mark);
}

const Relation* Parser::parse_relation() {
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
            function->alias = parse_table_alias_opt(/*typed_columns=*/true);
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
        // Snowflake samples a table function's rows too: TABLE(f(x)) [AS t] SAMPLE (10).
        auto at_sample = [&] { return at_kw(Kw::TABLESAMPLE) || (at_kw(Kw::SAMPLE) && !can_be_table_alias()); };
        if (at_sample()) function->sample = parse_sample();
        function->alias = parse_table_alias_opt();
        if (!function->sample && at_sample()) function->sample = parse_sample();
        relation = function;
    } else if (t.kind == Tok::Word && t.kw == Kw::VALUES) {
        ValuesRelation* values = make<ValuesRelation>(pos);
        values->values = parse_values();
        values->alias = parse_table_alias_opt();
        relation = values;
    } else if (at_partiql_unpivot()) {
        // Redshift: UNPIVOT c.attrs AS value AT key iterates over an object's attributes.
        advance();
        Pos path_pos = peek().pos();
        NodeList<Ident> parts = dotted_name(take_ident());
        const Expr* path;
        if (parts.size() == 1) {
            Identifier* identifier = make<Identifier>(path_pos);
            identifier->ident = parts[0];
            path = identifier;
        } else {
            CompoundIdentifier* compound = make<CompoundIdentifier>(path_pos);
            compound->parts = parts;
            path = compound;
        }
        relation = parse_path_relation(path, /*unpivot=*/true, pos);
    } else if (t.kind == Tok::Word && peek(1).kind == Tok::LParen &&
               (t.kw == Kw::SUBSTRING || t.kw == Kw::SUBSTR || t.kw == Kw::TRIM || t.kw == Kw::POSITION ||
                t.kw == Kw::EXTRACT) &&
               special_call_syntax()) {
        // Postgres calls any function in FROM, also those with a grammar of their own:
        // FROM substring('Thomas' FROM 2 FOR 3). Written as plain calls they stay
        // table functions.
        FunctionRelation* function = make<FunctionRelation>(pos);
        function->call = parse_prefix();
        function->alias = parse_table_alias_opt(/*typed_columns=*/true);
        relation = function;
    } else if (t.kind == Tok::Word && t.length == 6 && is_name_token(peek(1)) &&
               (peek(2).kind == Tok::Dot || peek(2).kind == Tok::LParen) && ascii_iequals(text(t), "STREAM")) {
        // Databricks reads a table or a table function as a stream: STREAM live.events,
        // STREAM read_files(...). A table named stream with an alias is never followed
        // by "." or "(" (STREAM(x) itself stays the call of stream).
        relation = parse_table_relation(/*stream=*/true);
    } else if (is_name_token(t) || (t.kind == Tok::Placeholder && (text(t)[0] == '@' || text(t)[1] == '{'))) {
        // A Snowflake stage (@stage/path) is read as a table named by its reference,
        // and a template parameter (${catalog}.sch.t) as a name part.
        relation = parse_table_relation();
    } else if (t.kind == Tok::String && t.sub == static_cast<std::uint8_t>(LiteralKind::String)) {
        // DuckDB reads a file named by a string: FROM 'orders.parquet'; Snowflake a
        // stage location, with its options: FROM '@s/dir' (FILE_FORMAT => 'csv').
        TableRelation* table = make<TableRelation>(pos);
        table->name = one_item_list(string_ident());
        if (at(Tok::LParen)) parse_table_args(table);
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
    add_to_from_scope(relation);
    return relation;
}

// UNPIVOT followed by a path and its alias (PartiQL), not a table named unpivot.

// The rest of a navigation FROM item after its leading name: subscripts and field
// steps, the alias, and AT name.
const Relation* Parser::parse_path_relation(const Expr* path, bool unpivot, Pos pos) {
    PathRelation* relation = make<PathRelation>(pos);
    relation->unpivot = unpivot;
    for (;;) {
        if (at(Tok::LBracket)) {
            path = parse_subscript(path);
        } else if (at(Tok::Dot) && is_name_token(peek(1))) {
            advance();
            FieldAccess* access = make<FieldAccess>(path->pos);
            access->expr = path;
            access->field = take_ident();
            path = access;
        } else {
            break;
        }
    }
    relation->path = path;
    relation->alias = parse_table_alias_opt();
    if (relation->alias && at_kw(Kw::AT) && is_name_token(peek(1))) {
        advance();
        relation->at = parse_alias_after_as();
    }
    return relation;
}

// Whether `name` is a relation read earlier in the FROM clauses being parsed. Only
// the nearest names are looked at, so a FROM list of any length stays linear.
Parser::ScopeMatch Parser::in_from_scope(const Ident& name) const noexcept {
    constexpr std::size_t kLookBack = 64;
    std::size_t stop = from_scope_.size() > kLookBack ? from_scope_.size() - kLookBack : 0;
    ScopeMatch match = ScopeMatch::None;
    for (std::size_t i = from_scope_.size(); i-- > stop;) {
        if (!ascii_iequals(from_scope_[i].name, name.value)) continue;
        if (!from_scope_[i].table) return ScopeMatch::Alias;
        match = ScopeMatch::TableName;
    }
    return match;
}

void Parser::add_to_from_scope(const Relation* relation) {
    const TableAlias* alias = nullptr;
    switch (relation->kind) {
        case NodeKind::TableRelation: {
            const auto* table = static_cast<const TableRelation*>(relation);
            alias = table->alias;
            if (!alias && !table->has_args && !table->name.empty()) {
                from_scope_.push_back({table->name.back().value, true});
                return;
            }
            break;
        }
        case NodeKind::DerivedRelation: alias = static_cast<const DerivedRelation*>(relation)->alias; break;
        case NodeKind::NestedJoinRelation: alias = static_cast<const NestedJoinRelation*>(relation)->alias; break;
        case NodeKind::UnnestRelation: alias = static_cast<const UnnestRelation*>(relation)->alias; break;
        case NodeKind::FunctionRelation: alias = static_cast<const FunctionRelation*>(relation)->alias; break;
        case NodeKind::ValuesRelation: alias = static_cast<const ValuesRelation*>(relation)->alias; break;
        case NodeKind::PivotRelation: alias = static_cast<const PivotRelation*>(relation)->alias; break;
        case NodeKind::UnpivotRelation: alias = static_cast<const UnpivotRelation*>(relation)->alias; break;
        case NodeKind::MatchRecognizeRelation: alias = static_cast<const MatchRecognizeRelation*>(relation)->alias; break;
        case NodeKind::PathRelation: alias = static_cast<const PathRelation*>(relation)->alias; break;
        default: break;
    }
    if (alias && !alias->name.empty()) from_scope_.push_back({alias->name.value, false});
}

// A function call used as a relation after LATERAL: name(args).
const Expr* Parser::parse_relation_call() {
    if (!is_name_token(peek())) fail_expected("a function call");
    const Expr* call = parse_prefix();
    if (!call->is<Function>()) fail_expected("'('");
    return call;
}

// Whether the parentheses after the word at the cursor hold FROM, FOR, IN, BOTH,
// LEADING or TRAILING at their own level: SUBSTRING's, TRIM's, POSITION's or EXTRACT's
// grammar rather than a plain argument list.
bool Parser::special_call_syntax() const noexcept {
    int depth = 0;
    for (std::size_t k = pos_ + 1;; ++k) {
        const Token& t = toks_[k];
        if (t.kind == Tok::End || t.kind == Tok::Error) return false;
        if (t.kind == Tok::LParen) {
            ++depth;
        } else if (t.kind == Tok::RParen) {
            if (--depth == 0) return false;
        } else if (depth == 1 && t.kind == Tok::Word &&
                   (t.kw == Kw::FROM || t.kw == Kw::FOR || t.kw == Kw::IN || t.kw == Kw::BOTH || t.kw == Kw::LEADING ||
                    t.kw == Kw::TRAILING)) {
            return true;
        }
    }
}

const Relation* Parser::parse_unnest() {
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

// With `stream`, at STREAM (the relation begins there).
const Relation* Parser::parse_table_relation(bool stream) {
    TableRelation* table = make<TableRelation>(peek().pos());
    table->stream = stream;
    if (stream) advance();
    if (peek().kind == Tok::Word && reserved_in_expression(peek().kw)) fail_expected("a table name");
    table->name = table_name(at(Tok::Placeholder) ? take_ident() : dashed_name_part());
    // A name written with subscripts, or a dotted name whose first part is a relation
    // read before it in FROM, navigates into a value (Redshift's PartiQL, BigQuery's
    // FROM t, t.items): never a table. When that relation is a table without an alias
    // whose name is the first part ("from sales join sales.returns r"), the name reads
    // as a table in a schema of that name just as well: an error.
    // After STREAM the name is always a table's.
    bool navigation = !stream && at(Tok::LBracket);
    if (!stream && !navigation && table->name.size() >= 2 && !at(Tok::LParen) &&
        table->name[0].quote != QuoteStyle::Single) {
        ScopeMatch match = in_from_scope(table->name[0]);
        if (match == ScopeMatch::TableName) {
            std::string written(table->name[0].value);
            for (std::size_t i = 1; i < table->name.size(); ++i) (written += '.') += table->name[i].value;
            fail_ambiguous(table->pos,
                           "'" + written + "' (a table in the schema " + std::string(table->name[0].value) +
                               ", or a path into the row of the table of that name before it)",
                           "give the table before it an alias, then write a path through the alias "
                           "(FROM t AS a, a.items); with the alias the dotted name is a table");
        }
        navigation = match == ScopeMatch::Alias;
    }
    if (navigation) {
        const Expr* path;
        if (table->name.size() == 1) {
            Identifier* identifier = make<Identifier>(table->pos);
            identifier->ident = table->name[0];
            path = identifier;
        } else {
            CompoundIdentifier* compound = make<CompoundIdentifier>(table->pos);
            compound->parts = table->name;
            path = compound;
        }
        return parse_path_relation(path, /*unpivot=*/false, table->pos);
    }
    if (at(Tok::LParen)) {
        parse_table_args(table);
        table->with_ordinality = parse_with_ordinality();
    }
    parse_table_modifiers(table);
    return table;
}

// The time-travel words at the cursor ("FOR SYSTEM_TIME AS OF", "VERSION AS OF",
// ...) and how many tokens they take, or 0.
std::size_t Parser::time_travel_words(std::string_view* words) const noexcept {
    std::size_t k = at_kw(Kw::FOR) ? 1 : 0;
    // BigQuery also writes SYSTEM_TIME as two words.
    if (k == 1 && peek(1).kind == Tok::Word && ascii_iequals(text(peek(1)), "SYSTEM") && at_kw(2, Kw::TIME) &&
        at_kw(3, Kw::AS) && at_kw(4, Kw::OF)) {
        *words = "FOR SYSTEM TIME AS OF";
        return 5;
    }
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

// A table's arguments, from its "(" to its ")": a table function's, or a stage's options.
void Parser::parse_table_args(TableRelation* table) {
    advance();
    table->has_args = true;
    Nest nest(*this);
    if (!at(Tok::RParen)) table->args = parse_call_args();
    expect(Tok::RParen);
}

void Parser::parse_table_modifiers(TableRelation* table) {
    if (at_kw(Kw::CHANGES) && peek(1).kind == Tok::LParen) {
        advance();
        advance();
        Nest nest(*this);
        table->changes = parse_call_arg();
        expect(Tok::RParen);
    }
    parse_time_travel(table);
    if (table->changes && table->time_travel && at_kw(Kw::END) && peek(1).kind == Tok::LParen) {
        advance();
        advance();
        Nest nest(*this);
        table->changes_end = parse_call_arg();
        expect(Tok::RParen);
    }
    if (at_kw(Kw::TABLESAMPLE) || (at_kw(Kw::SAMPLE) && !can_be_table_alias())) table->sample = parse_sample();
    table->alias = parse_table_alias_opt(table->has_args);
    // BigQuery also writes the time travel after the alias.
    if (!table->time_travel && table->alias) parse_time_travel(table);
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

// A table's dotted name whose first part is taken. A later part may be digits
// written straight after the dot (BigQuery: ds.2024, proj.ds.2024_01), which the
// lexer reads as a number.
NodeList<Ident> Parser::table_name(Ident first) {
    std::size_t mark = begin_list();
    push_item(first);
    while (at(Tok::Dot)) {
        const Token& next = peek(1);
        if (is_name_token(next) || positional_column(next)) {
            advance();
            push_item(take_ident());
            continue;
        }
        if (next.kind != Tok::Number || next.offset != peek().offset + 1) break;
        std::string_view digits = text(next);
        bool plain = true;
        for (char c : digits) plain = plain && ((c >= '0' && c <= '9') || c == '_');
        if (!plain) break;
        advance();
        Ident part;
        part.pos = next.pos();
        part.value = digits;
        advance();
        push_item(part);
    }
    return end_list<Ident>(mark);
}

// The first part of a table name: BigQuery's project ids may hold dashes written
// without spaces (my-project.dataset.table); the part is then its source text.
Ident Parser::dashed_name_part() {
    const Token& first = peek();
    Ident ident = parse_ident();
    if (first.kind != Tok::Word) return ident;
    std::size_t end = first.offset + first.length;
    while (at(Tok::Minus) && peek().offset == end && (peek(1).kind == Tok::Word || peek(1).kind == Tok::Number) &&
           peek(1).offset == end + 1) {
        end = peek(1).offset + peek(1).length;
        advance();
        advance();
    }
    ident.value = src_.substr(first.offset, end - first.offset);
    return ident;
}

// DuckDB: USING SAMPLE 10% [(method [, seed])], USING SAMPLE 50 ROWS,
// USING SAMPLE method(n PERCENT) [REPEATABLE (seed)]. It samples the result of the
// whole FROM clause, so it belongs to the query.
const TableSample* Parser::parse_using_sample() {
    advance();
    if (peek(1).kind == Tok::Word && peek(2).kind == Tok::LParen) {
        TableSample* sample = const_cast<TableSample*>(parse_sample());
        sample->keyword = SampleKind::UsingSample;
        return sample;
    }
    advance();
    TableSample* sample = arena_.make<TableSample>();
    sample->keyword = SampleKind::UsingSample;
    sample->parens = false;
    sample->args = one_item_list(parse_expr(kPrecMul));
    if (at(Tok::Percent)) {
        sample->unit = "%";
        advance();
    } else if (at_kw(Kw::PERCENT) || at_kw(Kw::ROWS)) {
        sample->unit = keyword_text(peek().kw);
        advance();
    }
    if (at(Tok::LParen) && peek(1).kind == Tok::Word) {
        advance();
        Nest nest(*this);
        sample->method = take_ident();
        if (accept(Tok::Comma)) sample->seed = parse_expr(0);
        expect(Tok::RParen);
    }
    return sample;
}

// FOR SYSTEM_TIME AS OF expr (and the other AS OF forms); AT (...) / BEFORE (...)
void Parser::parse_time_travel(TableRelation* table) {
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
}

const TableSample* Parser::parse_sample() {
    TableSample* sample = arena_.make<TableSample>();
    sample->keyword = at_kw(Kw::TABLESAMPLE) ? SampleKind::TableSample : SampleKind::Sample;
    advance();
    if (peek().kind == Tok::Word && peek(1).kind == Tok::LParen && !reserved_in_expression(peek().kw))
        sample->method = take_ident();
    if (sample->method.empty() && at(Tok::Number) &&
        (peek(1).kind == Tok::Percent || at_kw(1, Kw::PERCENT) || at_kw(1, Kw::ROWS))) {
        // DuckDB: TABLESAMPLE 10%
        sample->parens = false;
        sample->args = one_item_list<const Expr*>(take_literal(LiteralKind::Number));
        sample->unit = at(Tok::Percent) ? std::string_view("%") : keyword_text(peek().kw);
        advance();
        return sample;
    }
    expect(Tok::LParen);
    {
        Nest nest(*this);
        if (peek().kind == Tok::Word && ascii_iequals(text(peek()), "BUCKET") && peek(1).kind == Tok::Number) {
            // Hive: BUCKET x OUT OF y [ON expr]
            advance();
            sample->bucket = true;
            std::size_t mark = begin_list();
            push_item(parse_expr(0));
            if (!(peek().kind == Tok::Word && ascii_iequals(text(peek()), "OUT"))) fail_expected("OUT OF");
            advance();
            expect_kw(Kw::OF);
            push_item(parse_expr(0));
            if (accept_kw(Kw::ON)) push_item(parse_expr(0));
            sample->args = end_list<const Expr*>(mark);
            expect(Tok::RParen);
            return sample;
        }
        if (at(Tok::Number) && peek(1).kind == Tok::Percent && peek(2).kind == Tok::RParen) {
            sample->args = one_item_list<const Expr*>(take_literal(LiteralKind::Number));
            sample->unit = "%";  // DuckDB: TABLESAMPLE reservoir(20%)
            advance();
        } else {
            sample->args = parse_comma_list_or_none<const Expr*>(Tok::RParen, [&] { return parse_expr(0); });
        }
        if (!sample->unit.empty()) {
        } else if (at_kw(Kw::PERCENT) || at_kw(Kw::ROWS)) {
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

const Relation* Parser::parse_paren_relation() {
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
        // Spark samples before the alias, the others after it.
        if (at_kw(Kw::TABLESAMPLE)) derived->sample = parse_sample();
        derived->alias = parse_table_alias_opt();
        if (!derived->sample && at_kw(Kw::TABLESAMPLE)) derived->sample = parse_sample();
        return derived;
    }
    NestedJoinRelation* nested = make<NestedJoinRelation>(pos);
    nested->inner = inner.item;
    nested->alias = parse_table_alias_opt();
    return nested;
}

// The inside of "(" ... ")" in FROM, after the "(".
Parser::ParenFrom Parser::parse_paren_from_body() {
    ParenFrom out;
    if (starts_query_word(0)) {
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

const Relation* Parser::parse_pivot(const Relation* source) {
    PivotRelation* pivot = make<PivotRelation>(source ? source->pos : peek().pos());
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
            } else if (starts_query_word(0)) {
                pivot->values_query = parse_query();
            } else {
                pivot->values = parse_pivot_values();
            }
            expect(Tok::RParen);
        }
        if (!at(Tok::RParen) && !at_kw(Kw::DEFAULT) && !at_kw(Kw::GROUP)) {
            // DuckDB: more pivot columns, each with its own IN list.
            std::size_t mark = begin_list();
            do {
                PivotOn on;
                on.expr = parse_expr(kPrecCmp);
                expect_kw(Kw::IN);
                on.in = true;
                expect(Tok::LParen);
                {
                    Nest inner(*this);
                    on.values = parse_pivot_values();
                }
                expect(Tok::RParen);
                push_item(on);
            } while (!at(Tok::RParen) && !at_kw(Kw::DEFAULT) && !at_kw(Kw::GROUP));
            pivot->more_for = end_list<PivotOn>(mark);
        }
        if (at_kw(Kw::DEFAULT)) {
            advance();
            expect_kw(Kw::ON);
            expect_kw(Kw::NULL_);
            expect(Tok::LParen);
            pivot->default_on_null = parse_expr(0);
            expect(Tok::RParen);
        }
        if (accept_kw_pair(Kw::GROUP, Kw::BY)) pivot->group_by = parse_expr_list();
    }
    expect(Tok::RParen);
    pivot->alias = parse_table_alias_opt();
    return pivot;
}

const Relation* Parser::parse_unpivot(const Relation* source) {
    UnpivotRelation* unpivot = make<UnpivotRelation>(source ? source->pos : peek().pos());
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
        unpivot->columns = parse_pivot_values(true);
        expect(Tok::RParen);
    }
    expect(Tok::RParen);
    unpivot->alias = parse_table_alias_opt();
    return unpivot;
}

// expr [[AS] alias], ...: the aggregates and value lists of PIVOT and UNPIVOT.
// UNPIVOT's column sets may be labelled with a number after AS (BigQuery: AS 1). A
// trailing comma may end the list (DuckDB).
NodeList<PivotValue> Parser::parse_pivot_values(bool number_labels) {
    std::size_t mark = begin_list();
    do {
        PivotValue v;
        v.expr = parse_expr(0);
        if (number_labels && at_kw(Kw::AS) && peek(1).kind == Tok::Number) {
            advance();
            const Token& number = peek();
            v.alias.value = text(number);
            v.alias.pos = number.pos();
            v.number_label = true;
            advance();
        } else if (accept_kw(Kw::AS)) {
            v.alias = parse_column_alias_after_as();
        } else if (at_bare_column_alias()) {
            v.alias = take_ident();
        }
        push_item(v);
    } while (accept(Tok::Comma) && !at(Tok::RParen) && !at_kw(Kw::FOR));
    return end_list<PivotValue>(mark);
}

// ---------------------------------------------------------------------------
// MATCH_RECOGNIZE

const Relation* Parser::parse_match_recognize(const Relation* source) {
    MatchRecognizeRelation* match = make<MatchRecognizeRelation>(source ? source->pos : peek().pos());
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
Measure Parser::parse_measure() {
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

bool Parser::match_recognize_clause_word(Kw k) noexcept {
    return k == Kw::ONE || k == Kw::ALL || k == Kw::AFTER || k == Kw::PATTERN || k == Kw::SUBSET ||
           k == Kw::DEFINE;
}

void Parser::take_pattern_pipe() {
    if (half_question_pipe_) {
        half_question_pipe_ = false;
        advance();
    } else {
        expect(Tok::Pipe);
    }
}

void Parser::take_pattern_question() {
    if (at(Tok::QuestionPipe)) {
        half_question_pipe_ = true;
    } else {
        advance();
    }
}

// alternation := concat ("|" concat)*
const PatternTerm* Parser::parse_pattern_alternation() {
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

bool Parser::starts_pattern_term() const noexcept {
    if (half_question_pipe_) return false;
    const Token& t = peek();
    return is_name_token(t) || t.kind == Tok::LParen || t.kind == Tok::Caret || t.kind == Tok::Dollar ||
           (t.kind == Tok::LBrace && peek(1).kind == Tok::Minus);
}

// concat := quantified+
const PatternTerm* Parser::parse_pattern_concat() {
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
const PatternTerm* Parser::parse_pattern_quantified() {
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

const PatternTerm* Parser::parse_pattern_primary() {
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

}  // namespace vesk::sql
