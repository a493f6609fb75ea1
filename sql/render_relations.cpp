/*
 * Expands FROM-side nodes (joins, relations of each kind, PIVOT and UNPIVOT, MATCH_RECOGNIZE) into
 * output pieces and writes row patterns as text. Each Renderer::expand here only appends items to
 * pending_ through t, id, type, pattern and n. A child pushed with n is expanded later by the
 * output loop, so each function places its own keywords and punctuation around its children in the
 * order they must appear. pattern_to is the exception: it walks the pattern tree recursively and
 * appends straight to its string. alias and sample are shared tails that a relation calls after
 * its own clauses.
 */
#include "sql/render_internal.hpp"

namespace vesk::sql {

// A row pattern; its groups nest at most as deep as the parser's nesting limit allows.
void pattern_to(const PatternTerm& term, std::string& out) {
    // Each case returns after writing its term, so the switch never falls through. Composite kinds
    // recurse on items or inner, writing separators only between children.
    switch (term.kind) {
        case PatternKind::Symbol:
            render_ident_to(term.symbol, out);
            return;
        case PatternKind::Anchor:
            out += term.anchor;
            return;
        case PatternKind::Concat:
            // Concatenation puts a single space between terms, e.g. A B+ C.
            for (std::size_t i = 0; i < term.items.size(); ++i) {
                if (i > 0) out += ' ';
                pattern_to(*term.items[i], out);
            }
            return;
        case PatternKind::Alternation:
            for (std::size_t i = 0; i < term.items.size(); ++i) {
                if (i > 0) out += " | ";
                pattern_to(*term.items[i], out);
            }
            return;
        // A group whose inner is null is written as an empty pair of parentheses.
        case PatternKind::Group:
            out += '(';
            if (term.inner) pattern_to(*term.inner, out);
            out += ')';
            return;
        // Unlike Group, Exclusion dereferences inner without a check, so the parser must always
        // supply it.
        case PatternKind::Exclusion:
            out += "{- ";
            pattern_to(*term.inner, out);
            out += " -}";
            return;
        case PatternKind::Permute:
            out += "PERMUTE(";
            for (std::size_t i = 0; i < term.items.size(); ++i) {
                if (i > 0) out += ", ";
                pattern_to(*term.items[i], out);
            }
            out += ')';
            return;
        case PatternKind::Quantified:
            pattern_to(*term.inner, out);
            // The brace form writes both bounds around an optional comma, so comma decides between
            // a fixed count like {3} and a range like {2,5}. Any other quantifier character, such
            // as * or +, is written as it stands.
            if (term.quantifier == '{') {
                out += '{';
                out += term.min;
                if (term.comma) out += ',';
                out += term.max;
                out += '}';
            } else {
                out += term.quantifier;
            }
            // The reluctant marker comes after the whole quantifier, so it covers both forms, as
            // in A{2,}? or B*?.
            if (term.reluctant) out += '?';
            return;
    }
}

// ---------------------------------------------------------------------------
// Clauses shared by several nodes

void Renderer::alias(const TableAlias* a) {
    if (!a) return;
    t(" AS ");
    // The space after the name is written only when a column list follows, which gives AS t (a,
    // b). With no name this gives AS (a, b).
    if (!a->name.empty()) {
        id(a->name);
        if (!a->columns.empty()) t(" ");
    }
    if (!a->columns.empty()) {
        t("(");
        for (std::size_t i = 0; i < a->columns.size(); ++i) {
            if (i > 0) t(", ");
            id(a->columns[i]);
            // column_types is either empty or indexed in parallel with columns, so a non-empty
            // list must have an entry for each column.
            if (!a->column_types.empty()) {
                t(" ");
                type(a->column_types[i]);
            }
        }
        t(")");
    }
}

void Renderer::sample(const TableSample* s) {
    if (!s) return;
    t(s->keyword == SampleKind::Sample        ? " SAMPLE "
      : s->keyword == SampleKind::UsingSample ? " USING SAMPLE "
                                              : " TABLESAMPLE ");
    // The bare form, as in USING SAMPLE 10% (reservoir, 42), writes its arguments first and puts
    // the optional method and seed inside one trailing parenthesis.
    if (!s->parens) {
        // USING SAMPLE 10% [(method [, seed])]
        list(s->args);
        if (!s->unit.empty()) {
            // A % unit attaches directly to the number (10%), while a word unit gets a space (10
            // ROWS).
            if (s->unit != "%") t(" ");
            t(s->unit);
        }
        if (!s->method.empty()) {
            t(" (");
            id(s->method);
            if (s->seed) {
                t(", ");
                n(s->seed);
            }
            t(")");
        }
        return;
    }
    // The parenthesized form puts the method before the parenthesis, as in TABLESAMPLE BERNOULLI
    // (10 PERCENT).
    if (!s->method.empty()) {
        id(s->method);
        t(" ");
    }
    t("(");
    // The bucket form reads args by position: args[0] is the bucket number and args[1] the bucket
    // count, so both must exist. A third argument becomes the ON expression, as in BUCKET 3 OUT OF
    // 16 ON id.
    if (s->bucket) {
        t("BUCKET ");
        n(s->args[0]);
        t(" OUT OF ");
        n(s->args[1]);
        if (s->args.size() > 2) {
            t(" ON ");
            n(s->args[2]);
        }
    } else {
        list(s->args);
    }
    if (!s->unit.empty()) {
        if (s->unit != "%") t(" ");
        t(s->unit);
    }
    t(")");
    // seed_word supplies the keyword that introduces the seed, so the same field serves whichever
    // word the source used.
    if (s->seed) {
        t(" ");
        t(s->seed_word);
        t(" (");
        n(s->seed);
        t(")");
    }
}

void Renderer::pivot_values(NodeList<PivotValue> values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) t(", ");
        n(values[i].expr);
        if (!values[i].alias.empty()) {
            t(" AS ");
            id(values[i].alias);
        }
    }
}

// ---------------------------------------------------------------------------
// One function per node kind

void Renderer::expand(const FromItem& item) {
    // The joins follow the first relation, each separated by one space, and each join writes its
    // own operator words.
    n(item.relation);
    for (const Join* join : item.joins) {
        t(" ");
        n(join);
    }
}

void Renderer::expand(const Join& j) {
    if (j.constraint == JoinConstraint::Natural) t("NATURAL ");
    // Removing the last four characters assumes the operator text ends with JOIN. For example,
    // LEFT JOIN becomes LEFT, then DIRECTED JOIN is added to give LEFT DIRECTED JOIN. A bare JOIN
    // becomes an empty string, giving DIRECTED JOIN.
    if (j.directed) {
        // The operator's words with DIRECTED before JOIN.
        std::string_view words = join_operator_text(j.op);
        t(words.substr(0, words.size() - 4));
        t("DIRECTED JOIN");
    } else {
        t(join_operator_text(j.op));
    }
    t(" ");
    n(j.relation);
    // MATCH_CONDITION is written before any ON or USING, so a join can carry both.
    if (j.match_condition) {
        t(" MATCH_CONDITION (");
        n(j.match_condition);
        t(")");
    }
    if (j.constraint == JoinConstraint::On) {
        t(" ON ");
        n(j.on);
    } else if (j.constraint == JoinConstraint::Using) {
        t(" USING (");
        names(j.using_columns);
        t(")");
    }
}

void Renderer::expand(const TableRelation& r) {
    if (r.stream) t("STREAM ");
    name(r.name);
    if (r.has_args) {
        t("(");
        list(r.args);
        t(")");
    }
    if (r.with_ordinality) t(" WITH ORDINALITY");
    if (r.changes) {
        t(" CHANGES (");
        n(r.changes);
        t(")");
    }
    // When parens is set, the words are followed directly by a parenthesized expression. Otherwise
    // a space and the bare expression follow.
    if (const TimeTravel* tt = r.time_travel) {
        t(" ");
        t(tt->words);
        if (tt->parens) {
            t("(");
            n(tt->expr);
            t(")");
        } else {
            t(" ");
            n(tt->expr);
        }
    }
    // The END clause is written after time travel, so a CHANGES clause and its END can surround
    // it.
    if (r.changes_end) {
        t(" END(");
        n(r.changes_end);
        t(")");
    }
    alias(r.alias);
    sample(r.sample);
    if (!r.hints.empty()) {
        t(" WITH (");
        list(r.hints);
        t(")");
    }
}

void Renderer::expand(const DerivedRelation& r) {
    t(r.lateral ? "LATERAL (" : "(");
    n(r.query);
    t(")");
    alias(r.alias);
    sample(r.sample);
}

void Renderer::expand(const NestedJoinRelation& r) {
    t("(");
    n(r.inner);
    t(")");
    alias(r.alias);
}

void Renderer::expand(const UnnestRelation& r) {
    t("UNNEST(");
    list(r.exprs);
    t(")");
    if (r.with_ordinality) t(" WITH ORDINALITY");
    alias(r.alias);
    // WITH OFFSET comes after the alias. offset_as decides whether AS is written before the offset
    // alias.
    if (r.with_offset) {
        t(" WITH OFFSET");
        if (!r.offset_alias.empty()) {
            t(r.offset_as ? " AS " : " ");
            id(r.offset_alias);
        }
    }
}

void Renderer::expand(const FunctionRelation& r) {
    if (r.lateral) t("LATERAL ");
    // With table_keyword the call is wrapped in TABLE(...). Otherwise it is written bare.
    if (r.table_keyword) {
        t("TABLE(");
        n(r.call);
        t(")");
    } else {
        n(r.call);
    }
    if (r.with_ordinality) t(" WITH ORDINALITY");
    alias(r.alias);
    sample(r.sample);
}

void Renderer::expand(const ValuesRelation& r) {
    n(r.values);
    alias(r.alias);
}

void Renderer::expand(const PivotRelation& p) {
    // Without a source, only the PIVOT clause is written. The pipe operator uses this form, with
    // the input coming from the left of the pipe.
    if (p.source) {
        n(p.source);
        t(" ");
    }
    t("PIVOT (");
    pivot_values(p.aggregates);
    t(" FOR ");
    if (p.for_parens) t("(");
    list(p.for_columns);
    if (p.for_parens) t(")");
    t(" IN (");
    // The IN list takes one of three forms, tried in order: ANY with an optional ORDER BY, a
    // subquery, or a list of values with optional aliases.
    if (p.any_values) {
        t("ANY");
        if (!p.any_order_by.empty()) {
            t(" ");
            order_by(p.any_order_by);
        }
    } else if (p.values_query) {
        n(p.values_query);
    } else {
        pivot_values(p.values);
    }
    t(")");
    // Each extra FOR entry adds another expr IN (...) pair inside the same PIVOT parenthesis.
    for (const PivotOn& on : p.more_for) {
        t(" ");
        n(on.expr);
        t(" IN (");
        pivot_values(on.values);
        t(")");
    }
    if (p.default_on_null) {
        t(" DEFAULT ON NULL (");
        n(p.default_on_null);
        t(")");
    }
    if (!p.group_by.empty()) {
        t(" GROUP BY ");
        list(p.group_by);
    }
    // This parenthesis closes the PIVOT clause opened above, so DEFAULT ON NULL and GROUP BY fall
    // inside it.
    t(")");
    alias(p.alias);
}

void Renderer::expand(const UnpivotRelation& u) {
    if (u.source) {
        n(u.source);
        t(" ");
    }
    t("UNPIVOT ");
    // nulls is written as it stands between UNPIVOT and the parenthesis.
    if (!u.nulls.empty()) {
        t(u.nulls);
        t(" ");
    }
    t("(");
    if (u.value_parens) t("(");
    idents(u.value_columns);
    if (u.value_parens) t(")");
    t(" FOR ");
    if (u.name_parens) t("(");
    idents(u.name_columns);
    if (u.name_parens) t(")");
    t(" IN (");
    pivot_values(u.columns);
    // The two parentheses close the IN list and then the UNPIVOT clause.
    t("))");
    alias(u.alias);
}

void Renderer::expand(const PathRelation& r) {
    if (r.unpivot) t("UNPIVOT ");
    n(r.path);
    alias(r.alias);
    if (!r.at.empty()) {
        t(" AT ");
        id(r.at);
    }
}

// Only the items and their aliases are written here. No keyword is added before them.
void Renderer::expand(const ArrayJoinRelation& r) {
    for (std::size_t i = 0; i < r.items.size(); ++i) {
        if (i > 0) t(", ");
        n(r.items[i].expr);
        if (!r.items[i].alias.empty()) {
            t(" AS ");
            id(r.items[i].alias);
        }
    }
}

void Renderer::expand(const MatchRecognizeRelation& m) {
    if (m.source) {
        n(m.source);
        t(" ");
    }
    // Every clause before PATTERN ends with its own trailing space, so the clauses can be skipped
    // in any combination without doubling spaces.
    t("MATCH_RECOGNIZE (");
    if (!m.partition_by.empty()) {
        t("PARTITION BY ");
        list(m.partition_by);
        t(" ");
    }
    if (!m.order_by.empty()) {
        order_by(m.order_by);
        t(" ");
    }
    if (!m.measures.empty()) {
        t("MEASURES ");
        for (std::size_t i = 0; i < m.measures.size(); ++i) {
            if (i > 0) t(", ");
            if (!m.measures[i].semantics.empty()) {
                t(m.measures[i].semantics);
                t(" ");
            }
            n(m.measures[i].expr);
            if (!m.measures[i].alias.empty()) {
                t(" AS ");
                id(m.measures[i].alias);
            }
        }
        t(" ");
    }
    switch (m.rows_per_match) {
        case RowsPerMatch::None: break;
        case RowsPerMatch::OneRow: t("ONE ROW PER MATCH "); break;
        case RowsPerMatch::AllRows: t("ALL ROWS PER MATCH "); break;
        case RowsPerMatch::AllRowsShowEmpty: t("ALL ROWS PER MATCH SHOW EMPTY MATCHES "); break;
        case RowsPerMatch::AllRowsOmitEmpty: t("ALL ROWS PER MATCH OMIT EMPTY MATCHES "); break;
        case RowsPerMatch::AllRowsWithUnmatched: t("ALL ROWS PER MATCH WITH UNMATCHED ROWS "); break;
    }
    switch (m.skip) {
        case SkipTo::None: break;
        case SkipTo::PastLastRow: t("AFTER MATCH SKIP PAST LAST ROW "); break;
        case SkipTo::NextRow: t("AFTER MATCH SKIP TO NEXT ROW "); break;
        // The three symbol-based skip targets share this branch and differ only in the keyword
        // chosen. Each of them requires skip_symbol.
        case SkipTo::FirstSymbol:
        case SkipTo::LastSymbol:
        case SkipTo::Symbol:
            t(m.skip == SkipTo::FirstSymbol  ? "AFTER MATCH SKIP TO FIRST "
              : m.skip == SkipTo::LastSymbol ? "AFTER MATCH SKIP TO LAST "
                                             : "AFTER MATCH SKIP TO ");
            id(m.skip_symbol);
            t(" ");
            break;
    }
    // PATTERN is always written. With no pattern it comes out as PATTERN (). The pattern is pushed
    // as a single piece instead of being expanded as a node.
    t("PATTERN (");
    if (m.pattern) pattern(m.pattern);
    t(")");
    if (!m.subsets.empty()) {
        t(" SUBSET ");
        for (std::size_t i = 0; i < m.subsets.size(); ++i) {
            if (i > 0) t(", ");
            id(m.subsets[i].name);
            t(" = (");
            idents(m.subsets[i].symbols);
            t(")");
        }
    }
    if (!m.definitions.empty()) {
        t(" DEFINE ");
        for (std::size_t i = 0; i < m.definitions.size(); ++i) {
            if (i > 0) t(", ");
            id(m.definitions[i].symbol);
            t(" AS ");
            n(m.definitions[i].condition);
        }
    }
    t(")");
    alias(m.alias);
}
}  // namespace vesk::sql
