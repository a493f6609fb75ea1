/*
 * Turns each relation node of the SQL tree into short tokens by calling the Describer's shared
 * helpers in a fixed order, with one describe overload per node kind. Several relation kinds carry
 * an alias and a sample clause. Those two clauses go through shared members that return at once on
 * a null pointer, so each overload can call them unconditionally. Enum values become tokens by
 * indexing local tables. A few members append straight to out_, each token starting with a space
 * and a key followed by "=".
 */
#include "sql/dump_internal.hpp"

namespace vesk::sql {

// ---------------------------------------------------------------------------
// Clauses shared by several nodes

void Describer::alias(const TableAlias* a) {
    // A relation without an alias passes null, so nothing is emitted.
    if (!a) return;
    ident("alias", a->name);
    idents("columns", a->columns);
    for (const DataType* column_type : a->column_types) type("column_type", column_type);
}

void Describer::sample(const TableSample* s) {
    if (!s) return;
    // Sample gives "sample", UsingSample gives "using_sample", and every other kind falls through
    // to "tablesample".
    word(s->keyword == SampleKind::Sample        ? "sample"
         : s->keyword == SampleKind::UsingSample ? "using_sample"
                                                 : "tablesample");
    if (s->bucket) word("bucket");
    ident("method", s->method);
    count("args", s->args.size());
    if (!s->unit.empty()) word(s->unit);
    // An empty seed_word falls back to the word "seed".
    if (s->seed) word(s->seed_word.empty() ? std::string_view("seed") : s->seed_word);
}

// ---------------------------------------------------------------------------
// One function per node kind

void Describer::describe(const Join& j) {
    std::string op(join_operator_text(j.op));
    // Spaces become underscores so that a multi-word operator text stays one space-free token in
    // the space-separated output; for example "x y" becomes "x_y".
    for (char& c : op)
        if (c == ' ') c = '_';
    word(op);
    if (j.directed) word("directed");
    // Indexed by the JoinConstraint value, so the entries must follow that enum's order; slot 0 is
    // reached only by None, which the next line skips.
    static constexpr std::string_view kC[] = {"", "on", "using", "natural"};
    if (j.constraint != JoinConstraint::None) word(kC[static_cast<int>(j.constraint)]);
    names("using", j.using_columns);
    present(j.match_condition, "match_condition");
}

void Describer::describe(const TableRelation& t) {
    flag(t.stream, "stream");
    name("name", t.name);
    // has_args separates an empty argument list, written as "args=0", from no list at all, which
    // writes nothing.
    if (t.has_args) word("args=" + std::to_string(t.args.size()));
    flag(t.with_ordinality, "with_ordinality");
    present(t.changes, "changes");
    // time_travel is optional; its words are emitted only when it is set.
    if (t.time_travel) text("time_travel", t.time_travel->words);
    present(t.changes_end, "end");
    alias(t.alias);
    sample(t.sample);
    count("hints", t.hints.size());
}

void Describer::describe(const DerivedRelation& d) {
    flag(d.lateral, "lateral");
    alias(d.alias);
    sample(d.sample);
}

void Describer::describe(const NestedJoinRelation& r) {
    alias(r.alias);
}

void Describer::describe(const UnnestRelation& u) {
    flag(u.with_ordinality, "with_ordinality");
    alias(u.alias);
    flag(u.with_offset, "with_offset");
    // The key records which form introduced the offset alias: "offset_as" when offset_as is set,
    // otherwise "offset".
    ident(u.offset_as ? "offset_as" : "offset", u.offset_alias);
}

void Describer::describe(const FunctionRelation& f) {
    flag(f.lateral, "lateral");
    flag(f.table_keyword, "table");
    flag(f.with_ordinality, "with_ordinality");
    alias(f.alias);
    sample(f.sample);
}

void Describer::describe(const ValuesRelation& r) {
    alias(r.alias);
}

void Describer::describe(const PivotRelation& p) {
    count("aggregates", p.aggregates.size());
    for (const PivotValue& v : p.aggregates) ident("aggregate_alias", v.alias);
    flag(p.for_parens, "for_parens");
    count("for", p.for_columns.size());
    flag(p.any_values, "any");
    count("any_order_by", p.any_order_by.size());
    present(p.values_query, "values_query");
    count("values", p.values.size());
    for (const PivotValue& v : p.values) ident("value_alias", v.alias);
    // Each further FOR clause gives its own value count, followed by its value aliases, in clause
    // order.
    for (const PivotOn& on : p.more_for) {
        count("more_for_values", on.values.size());
        for (const PivotValue& v : on.values) ident("value_alias", v.alias);
    }
    present(p.default_on_null, "default_on_null");
    count("group_by", p.group_by.size());
    alias(p.alias);
}

void Describer::describe(const UnpivotRelation& u) {
    if (!u.nulls.empty()) text("nulls", u.nulls);
    idents(u.value_parens ? "value()" : "value", u.value_columns);
    idents(u.name_parens ? "name()" : "name", u.name_columns);
    count("columns", u.columns.size());
    for (const PivotValue& v : u.columns) ident(v.number_label ? "column_label" : "column_alias", v.alias);
    alias(u.alias);
}

void Describer::describe(const PathRelation& r) {
    flag(r.unpivot, "unpivot");
    alias(r.alias);
    ident("at", r.at);
}

void Describer::describe(const ArrayJoinRelation& r) {
    // Each item's alias in item order, "-" for none ("-" as a name is quoted).
    for (const ArrayJoinItem& item : r.items) {
        out_ += " as=";
        if (item.alias.empty())
            out_ += '-';
        else
            render_ident_to(item.alias, out_);
    }
}

void Describer::describe(const MatchRecognizeRelation& m) {
    count("partition_by", m.partition_by.size());
    count("order_by", m.order_by.size());
    for (const Measure& measure : m.measures) {
        // Each measure becomes " measure=", then an optional "semantics:" prefix, then the
        // rendered alias. With semantics "FINAL" and an alias x that renders unquoted, the token
        // reads " measure=FINAL:x".
        out_ += " measure=";
        if (!measure.semantics.empty()) {
            out_ += measure.semantics;
            out_ += ':';
        }
        render_ident_to(measure.alias, out_);
    }
    // Both tables are indexed by their enum value, so the entries must keep RowsPerMatch and
    // SkipTo order; the empty slot 0 stands for None and is never emitted.
    static constexpr std::string_view kRows[] = {"", "one_row", "all_rows", "all_rows_show_empty",
                                                 "all_rows_omit_empty", "all_rows_with_unmatched"};
    if (m.rows_per_match != RowsPerMatch::None) word(kRows[static_cast<int>(m.rows_per_match)]);
    static constexpr std::string_view kSkip[] = {"", "skip_past_last_row", "skip_to_next_row",
                                                 "skip_to_first", "skip_to_last", "skip_to"};
    if (m.skip != SkipTo::None) word(kSkip[static_cast<int>(m.skip)]);
    ident("symbol", m.skip_symbol);
    text("pattern", m.pattern ? render_pattern(*m.pattern) : std::string());
    // Each subset writes its name, then the symbols it covers.
    for (const SubsetDefinition& subset : m.subsets) {
        ident("subset", subset.name);
        idents("of", subset.symbols);
    }
    for (const SymbolDefinition& d : m.definitions) ident("define", d.symbol);
    alias(m.alias);
}

}  // namespace vesk::sql
