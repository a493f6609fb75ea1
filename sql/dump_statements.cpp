/*
 * Writes the clause details of queries, SELECTs, set operations, pipe operators and related nodes
 * as space-separated tokens, through the same Describer helpers used for relations. Shared clauses
 * have their own members, which the per-node describe overloads call in a fixed order; these cover
 * sort order, LIMIT and FETCH, locking, TOP, INTO, CONNECT BY, GROUP BY, set operators, wildcard
 * options and frame bounds. Lists are mostly reduced to counts or to their names and aliases. A
 * few members build comma-joined lists directly in out_, each starting with a space and "key=".
 * Enum values become tokens by indexing local tables whose order must match the enum.
 */
#include "sql/dump_internal.hpp"

namespace vesk::sql {

// ---------------------------------------------------------------------------
// Clauses shared by several nodes, and the clauses of a query and a SELECT

void Describer::sort_order(SortOrder order, NullsOrder nulls) {
    // A default order and nulls placement fall through every test and emit nothing, so an item
    // written without ASC, DESC or NULLS adds no token.
    if (order == SortOrder::Asc) word("asc");
    if (order == SortOrder::Desc) word("desc");
    if (nulls == NullsOrder::First) word("nulls_first");
    if (nulls == NullsOrder::Last) word("nulls_last");
}

void Describer::limit(const LimitClause& l) {
    flag(l.limit_all, "limit_all");
    present(l.limit, "limit");
    present(l.offset, "offset");
    flag(l.offset_first, "offset_first");
    flag(l.limit_comma, "limit_comma");
    if (!l.limit_percent.empty()) text("limit_percent", l.limit_percent);
    if (l.offset_rows == OffsetRows::Row) word("offset_row");
    if (l.offset_rows == OffsetRows::Rows) word("offset_rows");
    if (const Fetch* f = l.fetch) {
        // bare wins over next: a bare fetch is "fetch" whatever next holds; otherwise next picks
        // "fetch_next" over "fetch_first".
        word(f->bare ? "fetch" : f->next ? "fetch_next" : "fetch_first");
        present(f->quantity, "quantity");
        flag(f->percent, "percent");
        // no_rows and no_only suppress their words, so a FETCH written without ROW or ROWS, or
        // without ONLY or WITH TIES, gets no token for that part.
        if (!f->no_rows) word(f->row ? "row" : "rows");
        if (!f->no_only) word(f->with_ties ? "with_ties" : "only");
    }
}

void Describer::locking(const LockingClause& c) {
    // There is no empty slot, so every strength value maps to a word, and the entries must follow
    // the strength enum's order.
    static constexpr std::string_view kStrengths[] = {"for_update", "for_no_key_update", "for_share",
                                                      "for_key_share"};
    word(kStrengths[static_cast<int>(c.strength)]);
    names("of", c.of);
    if (c.wait == LockWait::Nowait) word("nowait");
    if (c.wait == LockWait::SkipLocked) word("skip_locked");
}

void Describer::top(const Top& t) {
    word("top");
    flag(t.parens, "top_parens");
    flag(t.percent, "percent");
    flag(t.with_ties, "with_ties");
}

void Describer::into(const Into& i) {
    word("into");
    if (i.temporary) word(i.temporary_word);
    flag(i.unlogged, "unlogged");
    flag(i.table, "table");
    name("into_name", i.name);
}

void Describer::connect_by(const ConnectBy& c, bool before_where) {
    word(c.start_first ? "start_with_connect_by" : "connect_by");
    flag(c.nocycle, "nocycle");
    count("conditions", c.conditions.size());
    present(c.start_with, "start_with");
    flag(before_where, "before_where");
}

void Describer::group_by(const GroupBy& g) {
    // Only the Exprs kind reports an expression count; All gives its own word, and any other kind
    // gives neither.
    if (g.kind == GroupByKind::All) word("group_by_all");
    if (g.kind == GroupByKind::Exprs) count("group_by", g.exprs.size());
    flag(g.distinct, "group_by_distinct");
    // Grouping sets are reported only as present or absent, not by their content.
    flag(g.grouping_sets != nullptr, "then_grouping_sets");
    flag(g.with_rollup, "with_rollup");
    flag(g.with_cube, "with_cube");
    flag(g.with_totals, "with_totals");
}

void Describer::set_operation(SetOperator op, SetQuantifier quantifier) {
    // These tokens are upper case, unlike the rest of the output; kQ slot 0 belongs to None, which
    // is skipped.
    static constexpr std::string_view kOps[] = {"UNION", "INTERSECT", "EXCEPT", "MINUS"};
    static constexpr std::string_view kQ[] = {"", "ALL", "DISTINCT", "BY_NAME", "ALL_BY_NAME", "DISTINCT_BY_NAME"};
    word(kOps[static_cast<int>(op)]);
    if (quantifier != SetQuantifier::None) word(kQ[static_cast<int>(quantifier)]);
}

void Describer::set_matching(SetSide side, bool corresponding, bool strict, NodeList<Ident> columns) {
    static constexpr std::string_view kSides[] = {"", "inner", "left", "left_outer", "full", "full_outer", "outer"};
    if (side != SetSide::None) word(kSides[static_cast<int>(side)]);
    flag(strict, "strict");
    flag(corresponding, "corresponding");
    // An empty match list writes nothing, so only set operations that name columns get a "match"
    // token.
    if (!columns.empty()) idents("match", columns);
}

// A pipe's aggregates or groups: each item's order and nulls, "-" for none.
void Describer::pipe_items(std::string_view key, NodeList<PipeItem> items) {
    // With no items, nothing is written, not even the key. Two items (Desc, Last) and (no order,
    // no nulls) give " aggregates=desc/nulls_last,-". This relies on the order enum mapping none,
    // asc and desc to 0, 1 and 2, and the nulls enum mapping none, first and last to 0, 1 and 2.
    if (items.empty()) return;
    out_ += ' ';
    out_ += key;
    out_ += '=';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out_ += ',';
        static constexpr std::string_view kOrder[] = {"-", "asc", "desc"};
        static constexpr std::string_view kNulls[] = {"", "/nulls_first", "/nulls_last"};
        out_ += kOrder[static_cast<int>(items[i].order)];
        out_ += kNulls[static_cast<int>(items[i].nulls)];
    }
}

void Describer::renames(std::string_view prefix, NodeList<RenameItem> items) {
    if (items.empty()) return;
    // The caller's prefix carries its own leading space and "=", as in " rename="; each pair is
    // then written as from:to, comma-separated.
    out_ += prefix;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out_ += ',';
        render_ident_to(items[i].from, out_);
        out_ += ':';
        render_ident_to(items[i].to, out_);
    }
}

void Describer::wildcard_options(const WildcardOptions* o) {
    if (!o) return;
    // An empty pattern_words falls back to the key "ilike".
    present(o->ilike, o->pattern_words.empty() ? std::string_view("ilike") : o->pattern_words);
    names(o->exclude_parens ? "exclude()" : "exclude", o->exclude);
    names("except", o->except);
    if (!o->replace.empty()) {
        // Only the replaced column names are written, comma-separated; their expressions are not.
        out_ += o->replace_parens ? " replace()=" : " replace=";
        for (std::size_t i = 0; i < o->replace.size(); ++i) {
            if (i > 0) out_ += ',';
            render_ident_to(o->replace[i].name, out_);
        }
    }
    renames(o->rename_parens ? " rename()=" : " rename=", o->rename);
}

void Describer::frame_bound(std::string_view key, const FrameBound& b) {
    static constexpr std::string_view kNames[] = {"unbounded_preceding", "preceding", "current_row", "following",
                                                  "unbounded_following"};
    // Written unconditionally: kNames has no empty slot, so every bound kind maps to a word in the
    // enum's order.
    out_ += ' ';
    out_ += key;
    out_ += '=';
    out_ += kNames[static_cast<int>(b.kind)];
}

// ---------------------------------------------------------------------------
// One function per node kind

void Describer::describe(const Statement& s) {
    // Only a statement with no parsed query records its raw text.
    if (!s.query) text("other", s.text);
}

void Describer::describe(const Query& q) {
    // with is checked before each of its three fields, so a query without WITH emits none of them.
    if (q.with) word(q.with->recursive ? "with_recursive" : "with");
    if (q.with) count("functions", q.with->functions.size());
    if (q.with) flag(q.with->ctes_after_with, "ctes_after_with");
    flag(q.order_by_all, "order_by_all");
    // Called whatever order_by_all holds; a default order and nulls placement add nothing.
    sort_order(q.order_by_all_order, q.order_by_all_nulls);
    count("order_by", q.order_by.size());
    count("cluster_by", q.cluster_by.size());
    count("distribute_by", q.distribute_by.size());
    count("sort_by", q.sort_by.size());
    sample(q.sample);
    flag(q.sample_after_limit, "after_limit");
    if (q.limit) limit(*q.limit);
    // Each locking clause is written in turn, in list order.
    for (const LockingClause& c : q.locking) locking(c);
    flag(q.locking_before_limit, "locking_before_limit");
}

void Describer::describe(const PipeOperator& p) {
    std::string op(pipe_op_text(p.op));
    for (char& c : op)
        if (c == ' ') c = '_';
    word(op);
    // Only All and Distinct emit a word; any other distinct value emits nothing.
    if (p.distinct == DistinctKind::All) word("all");
    if (p.distinct == DistinctKind::Distinct) word("distinct");
    if (p.select_as == SelectAs::Struct) word("as_struct");
    if (p.select_as == SelectAs::Value) word("as_value");
    count("items", p.items.size());
    if (!p.assignments.empty()) {
        out_ += " set=";
        for (std::size_t i = 0; i < p.assignments.size(); ++i) {
            if (i > 0) out_ += ',';
            // Assignment targets go through render_name, unlike the identifiers elsewhere, which
            // go through render_ident_to.
            out_ += render_name(p.assignments[i].column);
        }
    }
    names("drop", p.columns);
    renames(" rename=", p.renames);
    alias(p.alias);
    present(p.offset, "offset");
    pipe_items("aggregates", p.aggregates);
    if (p.group_by) word(p.group_and_order ? "group_and_order_by" : "group_by");
    pipe_items("groups", p.groups);
    // Set-operator and matching details are written only for the SetOperation pipe, whatever
    // values those fields hold on other pipes.
    if (p.op == PipeOp::SetOperation) {
        set_operation(p.set_op, p.quantifier);
        set_matching(p.side, p.corresponding, p.strict, p.match_columns);
    }
    sample(p.sample);
}

void Describer::describe(const InlineFunction& f) {
    ident("name", f.name);
    count("params", f.params.size());
    type("returns", f.returns);
    if (!f.characteristics.empty()) text("characteristics", f.characteristics);
    if (!f.block.empty()) text("block", f.block);
}

void Describer::describe(const Cte& c) {
    ident("name", c.name);
    idents("columns", c.columns);
    if (!c.max_recursion_level.empty()) text("max_recursion_level", c.max_recursion_level);
    if (c.materialization == CteMaterialization::Materialized) word("materialized");
    if (c.materialization == CteMaterialization::NotMaterialized) word("not_materialized");
    if (const CteSearch* s = c.search) {
        word(s->depth_first ? "search_depth_first" : "search_breadth_first");
        idents("by", s->by);
        ident("set", s->set);
    }
    if (const CteCycle* cy = c.cycle) {
        idents("cycle", cy->columns);
        ident("set", cy->set);
        ident("using", cy->path);
    }
    flag(c.no_as, "no_as");
}

void Describer::describe(const Select& s) {
    flag(s.from_first, "from_first");
    static constexpr std::string_view kDistinct[] = {"", "all", "distinct", "distinct_on"};
    // kDistinct is indexed by DistinctKind, so the entry order must match that enum; None at slot
    // 0 is skipped.
    if (s.distinct != DistinctKind::None) word(kDistinct[static_cast<int>(s.distinct)]);
    count("distinct_on", s.distinct_on.size());
    if (s.select_as == SelectAs::Struct) word("as_struct");
    if (s.select_as == SelectAs::Value) word("as_value");
    present(s.transform_script, "transform_using");
    idents(s.transform_columns_parens ? "transform_as_parens" : "transform_as", s.transform_columns);
    for (const DataType* column_type : s.transform_column_types) type("transform_type", column_type);
    if (!s.transform_input.empty()) text("transform_input", s.transform_input);
    if (!s.transform_output.empty()) text("transform_output", s.transform_output);
    if (s.top) top(*s.top);
    count("items", s.projection.size());
    names(s.exclude_parens ? "exclude()" : "exclude", s.exclude);
    if (s.into) into(*s.into);
    count("from", s.from.size());
    flag(s.from_trailing_comma, "from_trailing_comma");
    count("lateral_views", s.lateral_views.size());
    // The connect_by_before_where value travels with the clause and comes out as "before_where".
    if (s.connect_by) connect_by(*s.connect_by, s.connect_by_before_where);
    present(s.where, "where");
    group_by(s.group_by);
    present(s.having, "having");
    count("windows", s.windows.size());
    present(s.qualify, "qualify");
    flag(s.qualify_before_window, "qualify_first");
}

void Describer::describe(const SetOperation& s) {
    set_operation(s.op, s.quantifier);
    set_matching(s.side, s.corresponding, s.strict, s.match_columns);
}

void Describer::describe(const Values& v) {
    flag(v.row_keyword, "row");
    flag(!v.parenthesized, "bare");
    // Always written, even with no rows; each row contributes its value count. Rows of 2 and 3
    // values give " rows=2,3", and no rows give a bare " rows=".
    out_ += " rows=";
    for (std::size_t i = 0; i < v.rows.size(); ++i) {
        if (i > 0) out_ += ',';
        out_ += std::to_string(v.rows[i].size());
    }
    alias(v.alias);
}

void Describer::describe(const PivotStatement& p) {
    flag(p.wider, "wider");
    for (const PivotOn& on : p.on) {
        word("on");
        // "in=N" appears only when the ON entry has an IN list, N being its value count.
        if (on.in) word("in=" + std::to_string(on.values.size()));
        for (const PivotValue& v : on.values) ident("value_alias", v.alias);
    }
    count("using", p.using_values.size());
    for (const PivotValue& v : p.using_values) ident("using_alias", v.alias);
    count("group_by", p.group_by.size());
}

void Describer::describe(const UnpivotStatement& u) {
    flag(u.longer, "longer");
    count("on", u.on.size());
    for (const PivotValue& v : u.on) ident("on_alias", v.alias);
    flag(u.into, "into");
    ident("name", u.name_column);
    idents("value", u.value_columns);
}

void Describer::describe(const SelectItem& item) {
    static constexpr std::string_view kKinds[] = {"wildcard", "qualified_wildcard", "expr", "aliased"};
    // Indexed by item_kind, so the entries must follow that enum's order; there is no empty slot.
    word(kKinds[static_cast<int>(item.item_kind)]);
    name("qualifier", item.qualifier);
    present(item.base, "base");
    ident("alias", item.alias);
    idents("aliases", item.alias_columns);
    wildcard_options(item.options);
}

void Describer::describe(const OrderByItem& o) {
    // The operator text is joined to "using" without a separator, so ">" gives the token "using>".
    if (!o.using_operator.empty()) word("using" + std::string(o.using_operator));
    sort_order(o.order, o.nulls);
}

void Describer::describe(const NamedWindow& w) {
    ident("name", w.name);
    ident("as", w.reference);
}

void Describer::describe(const WindowSpec& w) {
    ident("base", w.base);
    count("partition_by", w.partition_by.size());
    count("order_by", w.order_by.size());
    if (const WindowFrame* f = w.frame) {
        static constexpr std::string_view kUnits[] = {"rows", "range", "groups"};
        word(kUnits[static_cast<int>(f->units)]);
        flag(f->between, "between");
        frame_bound("start", f->start);
        // The end bound is written only for BETWEEN frames; otherwise only start appears.
        if (f->between) frame_bound("end", f->end);
        static constexpr std::string_view kEx[] = {"", "exclude_current_row", "exclude_group",
                                                   "exclude_ties", "exclude_no_others"};
        // Slot 0 is None and is skipped; the other entries follow FrameExclude order.
        if (f->exclude != FrameExclude::None) word(kEx[static_cast<int>(f->exclude)]);
    }
}

void Describer::describe(const LateralView& v) {
    flag(v.outer, "outer");
    ident("table", v.table_alias);
    flag(v.as_keyword, "as");
    idents("columns", v.column_aliases);
}

}  // namespace vesk::sql
