#include "sql/dump.hpp"

#include <vector>

#include "sql/render.hpp"
#include "sql/walk.hpp"

namespace vesk::sql {
namespace {

class Describer {
public:
    explicit Describer(std::string& out) : out_(out) {}

    void word(std::string_view w) {
        out_ += ' ';
        out_ += w;
    }
    void flag(bool on, std::string_view w) {
        if (on) word(w);
    }
    void present(const void* p, std::string_view w) {
        if (p) word(w);
    }
    void count(std::string_view w, std::size_t n) {
        if (n == 0) return;
        out_ += ' ';
        out_ += w;
        out_ += '=';
        out_ += std::to_string(n);
    }
    void ident(std::string_view key, const Ident& id) {
        if (id.empty()) return;
        out_ += ' ';
        out_ += key;
        out_ += '=';
        render_ident_to(id, out_);
    }
    void idents(std::string_view key, NodeList<Ident> ids, char sep = ',') {
        if (ids.empty()) return;
        out_ += ' ';
        out_ += key;
        out_ += '=';
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (i > 0) out_ += sep;
            render_ident_to(ids[i], out_);
        }
    }
    void name(std::string_view key, ObjectName n) { idents(key, n, '.'); }
    void names(std::string_view key, NodeList<ObjectName> ns) {
        if (ns.empty()) return;
        out_ += ' ';
        out_ += key;
        out_ += '=';
        for (std::size_t i = 0; i < ns.size(); ++i) {
            if (i > 0) out_ += ',';
            out_ += render_name(ns[i]);
        }
    }
    void alias(const TableAlias* a) {
        if (!a) return;
        ident("alias", a->name);
        idents("columns", a->columns);
        for (const DataType* column_type : a->column_types) type("column_type", column_type);
    }
    void sample(const TableSample* s) {
        if (!s) return;
        word(s->keyword == SampleKind::Sample        ? "sample"
             : s->keyword == SampleKind::UsingSample ? "using_sample"
                                                     : "tablesample");
        if (s->bucket) word("bucket");
        ident("method", s->method);
        count("args", s->args.size());
        if (!s->unit.empty()) word(s->unit);
        if (s->seed) word(s->seed_word.empty() ? std::string_view("seed") : s->seed_word);
    }
    void wildcard_options(const WildcardOptions* o) {
        if (!o) return;
        present(o->ilike, o->pattern_words.empty() ? std::string_view("ilike") : o->pattern_words);
        names(o->exclude_parens ? "exclude()" : "exclude", o->exclude);
        names("except", o->except);
        if (!o->replace.empty()) {
            out_ += o->replace_parens ? " replace()=" : " replace=";
            for (std::size_t i = 0; i < o->replace.size(); ++i) {
                if (i > 0) out_ += ',';
                render_ident_to(o->replace[i].name, out_);
            }
        }
        if (!o->rename.empty()) {
            out_ += o->rename_parens ? " rename()=" : " rename=";
            for (std::size_t i = 0; i < o->rename.size(); ++i) {
                if (i > 0) out_ += ',';
                render_ident_to(o->rename[i].from, out_);
                out_ += ':';
                render_ident_to(o->rename[i].to, out_);
            }
        }
    }
    void json(const JsonClauses& c) {
        for (const JsonArgFormat& f : c.formats) {
            word("format_json=" + std::to_string(f.arg));
            ident("encoding", f.encoding);
        }
        for (const JsonPassing& p : c.passing) ident("passing", p.name);
        if (c.on_null != JsonOnNull::None) word(c.on_null == JsonOnNull::Null ? "null_on_null" : "absent_on_null");
        if (c.unique != JsonUnique::None) word(c.unique == JsonUnique::With ? "with_unique" : "without_unique");
        flag(c.unique_keys, "keys");
        type("returning", c.returning);
        flag(c.returning_format, "returning_format_json");
        ident("returning_encoding", c.returning_encoding);
        static constexpr std::string_view kWrappers[] = {"", "without_wrapper", "with_wrapper",
                                                         "with_conditional_wrapper", "with_unconditional_wrapper"};
        if (c.wrapper != JsonWrapper::None) word(kWrappers[static_cast<int>(c.wrapper)]);
        flag(c.wrapper_array, "array");
        if (c.quotes != JsonQuotes::None) word(c.quotes == JsonQuotes::Keep ? "keep_quotes" : "omit_quotes");
        flag(c.quotes_on_scalar, "on_scalar_string");
        static constexpr std::string_view kBehaviors[] = {"",      "null",         "error", "empty",   "empty_array",
                                                          "empty_object", "true", "false", "unknown", "default"};
        if (c.on_empty.kind != JsonBehaviorKind::None)
            word(std::string(kBehaviors[static_cast<int>(c.on_empty.kind)]) + "_on_empty");
        if (c.on_error.kind != JsonBehaviorKind::None)
            word(std::string(kBehaviors[static_cast<int>(c.on_error.kind)]) + "_on_error");
        flag(c.error_first, "error_first");
    }
    void type(std::string_view key, const DataType* t) {
        if (!t) return;
        out_ += ' ';
        out_ += key;
        out_ += "=<";
        out_ += render_data_type(*t);
        out_ += '>';
    }
    void text(std::string_view key, std::string_view value) {
        out_ += ' ';
        out_ += key;
        out_ += "=|";
        out_ += value;
        out_ += '|';
    }
    void set_matching(SetSide side, bool corresponding, bool strict, NodeList<Ident> columns) {
        static constexpr std::string_view kSides[] = {"", "inner", "left", "left_outer", "full", "full_outer",
                                                      "outer"};
        if (side != SetSide::None) word(kSides[static_cast<int>(side)]);
        flag(strict, "strict");
        flag(corresponding, "corresponding");
        if (!columns.empty()) idents("match", columns);
    }
    void frame_bound(std::string_view key, const FrameBound& b) {
        static constexpr std::string_view kNames[] = {"unbounded_preceding", "preceding", "current_row", "following",
                                                      "unbounded_following"};
        out_ += ' ';
        out_ += key;
        out_ += '=';
        out_ += kNames[static_cast<int>(b.kind)];
    }

    void describe(const Node& node) {
        switch (node.kind) {
            case NodeKind::Statement: {
                const auto& s = static_cast<const Statement&>(node);
                if (!s.query) text("other", s.text);
                return;
            }
            case NodeKind::Query: {
                const auto& q = static_cast<const Query&>(node);
                if (q.with) word(q.with->recursive ? "with_recursive" : "with");
                if (q.with) count("functions", q.with->functions.size());
                if (q.with) flag(q.with->ctes_after_with, "ctes_after_with");
                flag(q.order_by_all, "order_by_all");
                if (q.order_by_all_order == SortOrder::Asc) word("asc");
                if (q.order_by_all_order == SortOrder::Desc) word("desc");
                if (q.order_by_all_nulls == NullsOrder::First) word("nulls_first");
                if (q.order_by_all_nulls == NullsOrder::Last) word("nulls_last");
                count("order_by", q.order_by.size());
                count("cluster_by", q.cluster_by.size());
                count("distribute_by", q.distribute_by.size());
                count("sort_by", q.sort_by.size());
                sample(q.sample);
                flag(q.sample_after_limit, "after_limit");
                if (const LimitClause* l = q.limit) {
                    flag(l->limit_all, "limit_all");
                    present(l->limit, "limit");
                    present(l->offset, "offset");
                    flag(l->offset_first, "offset_first");
                    flag(l->limit_comma, "limit_comma");
                    if (!l->limit_percent.empty()) text("limit_percent", l->limit_percent);
                    if (l->offset_rows == OffsetRows::Row) word("offset_row");
                    if (l->offset_rows == OffsetRows::Rows) word("offset_rows");
                    if (const Fetch* f = l->fetch) {
                        word(f->bare ? "fetch" : f->next ? "fetch_next" : "fetch_first");
                        present(f->quantity, "quantity");
                        flag(f->percent, "percent");
                        if (!f->no_rows) word(f->row ? "row" : "rows");
                        if (!f->no_only) word(f->with_ties ? "with_ties" : "only");
                    }
                }
                for (const LockingClause& c : q.locking) {
                    static constexpr std::string_view kStrengths[] = {"for_update", "for_no_key_update", "for_share",
                                                                      "for_key_share"};
                    word(kStrengths[static_cast<int>(c.strength)]);
                    names("of", c.of);
                    if (c.wait == LockWait::Nowait) word("nowait");
                    if (c.wait == LockWait::SkipLocked) word("skip_locked");
                }
                flag(q.locking_before_limit, "locking_before_limit");
                return;
            }
            case NodeKind::Cte: {
                const auto& c = static_cast<const Cte&>(node);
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
                return;
            }
            case NodeKind::Select: {
                const auto& s = static_cast<const Select&>(node);
                flag(s.from_first, "from_first");
                static constexpr std::string_view kDistinct[] = {"", "all", "distinct", "distinct_on"};
                if (s.distinct != DistinctKind::None) word(kDistinct[static_cast<int>(s.distinct)]);
                count("distinct_on", s.distinct_on.size());
                if (s.select_as == SelectAs::Struct) word("as_struct");
                if (s.select_as == SelectAs::Value) word("as_value");
                present(s.transform_script, "transform_using");
                idents(s.transform_columns_parens ? "transform_as_parens" : "transform_as", s.transform_columns);
                for (const DataType* column_type : s.transform_column_types) type("transform_type", column_type);
                if (!s.transform_input.empty()) text("transform_input", s.transform_input);
                if (!s.transform_output.empty()) text("transform_output", s.transform_output);
                if (s.top) {
                    word("top");
                    flag(s.top->parens, "top_parens");
                    flag(s.top->percent, "percent");
                    flag(s.top->with_ties, "with_ties");
                }
                count("items", s.projection.size());
                names(s.exclude_parens ? "exclude()" : "exclude", s.exclude);
                if (s.into) {
                    word("into");
                    if (s.into->temporary) word(s.into->temporary_word);
                    flag(s.into->unlogged, "unlogged");
                    flag(s.into->table, "table");
                    name("into_name", s.into->name);
                }
                count("from", s.from.size());
                flag(s.from_trailing_comma, "from_trailing_comma");
                count("lateral_views", s.lateral_views.size());
                if (const ConnectBy* c = s.connect_by) {
                    word(c->start_first ? "start_with_connect_by" : "connect_by");
                    flag(c->nocycle, "nocycle");
                    count("conditions", c->conditions.size());
                    present(c->start_with, "start_with");
                    flag(s.connect_by_before_where, "before_where");
                }
                present(s.where, "where");
                if (s.group_by.kind == GroupByKind::All) word("group_by_all");
                if (s.group_by.kind == GroupByKind::Exprs) count("group_by", s.group_by.exprs.size());
                flag(s.group_by.distinct, "group_by_distinct");
                flag(s.group_by.grouping_sets != nullptr, "then_grouping_sets");
                flag(s.group_by.with_rollup, "with_rollup");
                flag(s.group_by.with_cube, "with_cube");
                flag(s.group_by.with_totals, "with_totals");
                present(s.having, "having");
                count("windows", s.windows.size());
                present(s.qualify, "qualify");
                flag(s.qualify_before_window, "qualify_first");
                return;
            }
            case NodeKind::SetOperation: {
                const auto& s = static_cast<const SetOperation&>(node);
                static constexpr std::string_view kOps[] = {"UNION", "INTERSECT", "EXCEPT", "MINUS"};
                static constexpr std::string_view kQ[] = {"", "ALL", "DISTINCT", "BY_NAME", "ALL_BY_NAME",
                                                          "DISTINCT_BY_NAME"};
                word(kOps[static_cast<int>(s.op)]);
                if (s.quantifier != SetQuantifier::None) word(kQ[static_cast<int>(s.quantifier)]);
                set_matching(s.side, s.corresponding, s.strict, s.match_columns);
                return;
            }
            case NodeKind::PipeOperator: {
                const auto& p = static_cast<const PipeOperator&>(node);
                std::string op(pipe_op_text(p.op));
                for (char& c : op)
                    if (c == ' ') c = '_';
                word(op);
                if (p.distinct == DistinctKind::All) word("all");
                if (p.distinct == DistinctKind::Distinct) word("distinct");
                if (p.select_as == SelectAs::Struct) word("as_struct");
                if (p.select_as == SelectAs::Value) word("as_value");
                count("items", p.items.size());
                if (!p.assignments.empty()) {
                    out_ += " set=";
                    for (std::size_t i = 0; i < p.assignments.size(); ++i) {
                        if (i > 0) out_ += ',';
                        out_ += render_name(p.assignments[i].column);
                    }
                }
                names("drop", p.columns);
                if (!p.renames.empty()) {
                    out_ += " rename=";
                    for (std::size_t i = 0; i < p.renames.size(); ++i) {
                        if (i > 0) out_ += ',';
                        render_ident_to(p.renames[i].from, out_);
                        out_ += ':';
                        render_ident_to(p.renames[i].to, out_);
                    }
                }
                alias(p.alias);
                present(p.offset, "offset");
                auto ordered = [&](std::string_view key, NodeList<PipeItem> items) {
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
                };
                ordered("aggregates", p.aggregates);
                if (p.group_by) word(p.group_and_order ? "group_and_order_by" : "group_by");
                ordered("groups", p.groups);
                if (p.op == PipeOp::SetOperation) {
                    static constexpr std::string_view kOps[] = {"UNION", "INTERSECT", "EXCEPT", "MINUS"};
                    static constexpr std::string_view kQ[] = {"", "ALL", "DISTINCT", "BY_NAME", "ALL_BY_NAME",
                                                              "DISTINCT_BY_NAME"};
                    word(kOps[static_cast<int>(p.set_op)]);
                    if (p.quantifier != SetQuantifier::None) word(kQ[static_cast<int>(p.quantifier)]);
                    set_matching(p.side, p.corresponding, p.strict, p.match_columns);
                }
                sample(p.sample);
                return;
            }
            case NodeKind::Values: {
                const auto& v = static_cast<const Values&>(node);
                flag(v.row_keyword, "row");
                flag(!v.parenthesized, "bare");
                out_ += " rows=";
                for (std::size_t i = 0; i < v.rows.size(); ++i) {
                    if (i > 0) out_ += ',';
                    out_ += std::to_string(v.rows[i].size());
                }
                alias(v.alias);
                return;
            }
            case NodeKind::PivotStatement: {
                const auto& p = static_cast<const PivotStatement&>(node);
                flag(p.wider, "wider");
                for (const PivotOn& on : p.on) {
                    word("on");
                    if (on.in) word("in=" + std::to_string(on.values.size()));
                    for (const PivotValue& v : on.values) ident("value_alias", v.alias);
                }
                count("using", p.using_values.size());
                for (const PivotValue& v : p.using_values) ident("using_alias", v.alias);
                count("group_by", p.group_by.size());
                return;
            }
            case NodeKind::UnpivotStatement: {
                const auto& u = static_cast<const UnpivotStatement&>(node);
                flag(u.longer, "longer");
                count("on", u.on.size());
                for (const PivotValue& v : u.on) ident("on_alias", v.alias);
                flag(u.into, "into");
                ident("name", u.name_column);
                idents("value", u.value_columns);
                return;
            }
            case NodeKind::SelectItem: {
                const auto& item = static_cast<const SelectItem&>(node);
                static constexpr std::string_view kKinds[] = {"wildcard", "qualified_wildcard", "expr", "aliased"};
                word(kKinds[static_cast<int>(item.item_kind)]);
                name("qualifier", item.qualifier);
                present(item.base, "base");
                ident("alias", item.alias);
                idents("aliases", item.alias_columns);
                wildcard_options(item.options);
                return;
            }
            case NodeKind::Join: {
                const auto& j = static_cast<const Join&>(node);
                std::string op(join_operator_text(j.op));
                for (char& c : op)
                    if (c == ' ') c = '_';
                word(op);
                if (j.directed) word("directed");
                static constexpr std::string_view kC[] = {"", "on", "using", "natural"};
                if (j.constraint != JoinConstraint::None) word(kC[static_cast<int>(j.constraint)]);
                names("using", j.using_columns);
                present(j.match_condition, "match_condition");
                return;
            }
            case NodeKind::OrderByItem: {
                const auto& o = static_cast<const OrderByItem&>(node);
                if (!o.using_operator.empty()) word("using" + std::string(o.using_operator));
                if (o.order == SortOrder::Asc) word("asc");
                if (o.order == SortOrder::Desc) word("desc");
                if (o.nulls == NullsOrder::First) word("nulls_first");
                if (o.nulls == NullsOrder::Last) word("nulls_last");
                return;
            }
            case NodeKind::NamedWindow: {
                const auto& w = static_cast<const NamedWindow&>(node);
                ident("name", w.name);
                ident("as", w.reference);
                return;
            }
            case NodeKind::WindowSpec: {
                const auto& w = static_cast<const WindowSpec&>(node);
                ident("base", w.base);
                count("partition_by", w.partition_by.size());
                count("order_by", w.order_by.size());
                if (const WindowFrame* f = w.frame) {
                    static constexpr std::string_view kUnits[] = {"rows", "range", "groups"};
                    word(kUnits[static_cast<int>(f->units)]);
                    flag(f->between, "between");
                    frame_bound("start", f->start);
                    if (f->between) frame_bound("end", f->end);
                    static constexpr std::string_view kEx[] = {"", "exclude_current_row", "exclude_group",
                                                               "exclude_ties", "exclude_no_others"};
                    if (f->exclude != FrameExclude::None) word(kEx[static_cast<int>(f->exclude)]);
                }
                return;
            }
            case NodeKind::LateralView: {
                const auto& v = static_cast<const LateralView&>(node);
                flag(v.outer, "outer");
                ident("table", v.table_alias);
                flag(v.as_keyword, "as");
                idents("columns", v.column_aliases);
                return;
            }
            case NodeKind::TableRelation: {
                const auto& t = static_cast<const TableRelation&>(node);
                flag(t.stream, "stream");
                name("name", t.name);
                if (t.has_args) word("args=" + std::to_string(t.args.size()));
                flag(t.with_ordinality, "with_ordinality");
                present(t.changes, "changes");
                if (t.time_travel) text("time_travel", t.time_travel->words);
                present(t.changes_end, "end");
                alias(t.alias);
                sample(t.sample);
                count("hints", t.hints.size());
                return;
            }
            case NodeKind::DerivedRelation: {
                const auto& d = static_cast<const DerivedRelation&>(node);
                flag(d.lateral, "lateral");
                alias(d.alias);
                sample(d.sample);
                return;
            }
            case NodeKind::NestedJoinRelation:
                alias(static_cast<const NestedJoinRelation&>(node).alias);
                return;
            case NodeKind::UnnestRelation: {
                const auto& u = static_cast<const UnnestRelation&>(node);
                flag(u.with_ordinality, "with_ordinality");
                alias(u.alias);
                flag(u.with_offset, "with_offset");
                ident(u.offset_as ? "offset_as" : "offset", u.offset_alias);
                return;
            }
            case NodeKind::FunctionRelation: {
                const auto& f = static_cast<const FunctionRelation&>(node);
                flag(f.lateral, "lateral");
                flag(f.table_keyword, "table");
                flag(f.with_ordinality, "with_ordinality");
                alias(f.alias);
                sample(f.sample);
                return;
            }
            case NodeKind::ValuesRelation:
                alias(static_cast<const ValuesRelation&>(node).alias);
                return;
            case NodeKind::PivotRelation: {
                const auto& p = static_cast<const PivotRelation&>(node);
                count("aggregates", p.aggregates.size());
                for (const PivotValue& v : p.aggregates) ident("aggregate_alias", v.alias);
                flag(p.for_parens, "for_parens");
                count("for", p.for_columns.size());
                flag(p.any_values, "any");
                count("any_order_by", p.any_order_by.size());
                present(p.values_query, "values_query");
                count("values", p.values.size());
                for (const PivotValue& v : p.values) ident("value_alias", v.alias);
                for (const PivotOn& on : p.more_for) {
                    count("more_for_values", on.values.size());
                    for (const PivotValue& v : on.values) ident("value_alias", v.alias);
                }
                present(p.default_on_null, "default_on_null");
                count("group_by", p.group_by.size());
                alias(p.alias);
                return;
            }
            case NodeKind::UnpivotRelation: {
                const auto& u = static_cast<const UnpivotRelation&>(node);
                if (!u.nulls.empty()) text("nulls", u.nulls);
                idents(u.value_parens ? "value()" : "value", u.value_columns);
                idents(u.name_parens ? "name()" : "name", u.name_columns);
                count("columns", u.columns.size());
                for (const PivotValue& v : u.columns) ident(v.number_label ? "column_label" : "column_alias", v.alias);
                alias(u.alias);
                return;
            }
            case NodeKind::PathRelation: {
                const auto& r = static_cast<const PathRelation&>(node);
                flag(r.unpivot, "unpivot");
                alias(r.alias);
                ident("at", r.at);
                return;
            }
            case NodeKind::ArrayJoinRelation: {
                // Each item's alias in item order, "-" for none ("-" as a name is quoted).
                for (const ArrayJoinItem& item : static_cast<const ArrayJoinRelation&>(node).items) {
                    out_ += " as=";
                    if (item.alias.empty())
                        out_ += '-';
                    else
                        render_ident_to(item.alias, out_);
                }
                return;
            }
            case NodeKind::MatchRecognizeRelation: {
                const auto& m = static_cast<const MatchRecognizeRelation&>(node);
                count("partition_by", m.partition_by.size());
                count("order_by", m.order_by.size());
                for (const Measure& measure : m.measures) {
                    out_ += " measure=";
                    if (!measure.semantics.empty()) {
                        out_ += measure.semantics;
                        out_ += ':';
                    }
                    render_ident_to(measure.alias, out_);
                }
                static constexpr std::string_view kRows[] = {"", "one_row", "all_rows", "all_rows_show_empty",
                                                             "all_rows_omit_empty", "all_rows_with_unmatched"};
                if (m.rows_per_match != RowsPerMatch::None) word(kRows[static_cast<int>(m.rows_per_match)]);
                static constexpr std::string_view kSkip[] = {"", "skip_past_last_row", "skip_to_next_row",
                                                             "skip_to_first", "skip_to_last", "skip_to"};
                if (m.skip != SkipTo::None) word(kSkip[static_cast<int>(m.skip)]);
                ident("symbol", m.skip_symbol);
                text("pattern", m.pattern ? render_pattern(*m.pattern) : std::string());
                for (const SubsetDefinition& subset : m.subsets) {
                    ident("subset", subset.name);
                    idents("of", subset.symbols);
                }
                for (const SymbolDefinition& d : m.definitions) ident("define", d.symbol);
                alias(m.alias);
                return;
            }
            case NodeKind::Identifier:
                out_ += ' ';
                render_ident_to(static_cast<const Identifier&>(node).ident, out_);
                return;
            case NodeKind::CompoundIdentifier:
                out_ += ' ';
                out_ += render_name(static_cast<const CompoundIdentifier&>(node).parts);
                return;
            case NodeKind::Literal: {
                const auto& l = static_cast<const Literal&>(node);
                static constexpr std::string_view kKinds[] = {
                    "Number", "String", "TripleSingle", "TripleDouble", "Escaped", "Unicode", "National", "Hex",
                    "Byte", "Raw", "Dollar", "True", "False", "Null", "Placeholder", "DoubleQuoted"};
                word(kKinds[static_cast<int>(l.literal_kind)]);
                word(l.text);
                return;
            }
            case NodeKind::PositionalColumn:
                word(static_cast<const PositionalColumn&>(node).text);
                return;
            case NodeKind::Unary:
                word(unary_op_text(static_cast<const Unary&>(node).op));
                return;
            case NodeKind::Binary:
                word(binary_op_text(static_cast<const Binary&>(node).op));
                return;
            case NodeKind::Case: {
                const auto& c = static_cast<const Case&>(node);
                present(c.operand, "operand");
                count("whens", c.whens.size());
                present(c.else_result, "else");
                return;
            }
            case NodeKind::IsCheck: {
                const auto& c = static_cast<const IsCheck&>(node);
                static constexpr std::string_view kTests[] = {"NULL", "NOT_NULL", "TRUE", "NOT_TRUE", "FALSE",
                                                              "NOT_FALSE", "UNKNOWN", "NOT_UNKNOWN", "JSON",
                                                              "NOT_JSON", "NORMALIZED", "NOT_NORMALIZED"};
                word(kTests[static_cast<int>(c.test)]);
                flag(c.postfix_keyword, "postfix");
                static constexpr std::string_view kShapes[] = {"", "value", "array", "object", "scalar"};
                if (c.json_shape != JsonShape::None) word(kShapes[static_cast<int>(c.json_shape)]);
                if (c.unique_keys == UniqueKeys::With) word("with_unique_keys");
                if (c.unique_keys == UniqueKeys::Without) word("without_unique_keys");
                if (!c.normal_form.empty()) text("form", c.normal_form);
                return;
            }
            case NodeKind::IsDistinctFrom:
                flag(static_cast<const IsDistinctFrom&>(node).negated, "not");
                return;
            case NodeKind::InList:
                flag(static_cast<const InList&>(node).negated, "not");
                return;
            case NodeKind::InSubquery:
                flag(static_cast<const InSubquery&>(node).negated, "not");
                return;
            case NodeKind::InUnnest:
                flag(static_cast<const InUnnest&>(node).negated, "not");
                return;
            case NodeKind::InValue:
                flag(static_cast<const InValue&>(node).negated, "not");
                return;
            case NodeKind::Between: {
                const auto& b = static_cast<const Between&>(node);
                flag(b.negated, "not");
                flag(b.symmetric, "symmetric");
                return;
            }
            case NodeKind::Like: {
                const auto& l = static_cast<const Like&>(node);
                static constexpr std::string_view kOps[] = {"LIKE", "ILIKE", "SIMILAR_TO", "RLIKE", "REGEXP", "GLOB"};
                static constexpr std::string_view kQ[] = {"", "ANY", "ALL", "SOME"};
                flag(l.negated, "not");
                word(kOps[static_cast<int>(l.op)]);
                if (l.quantifier != LikeQuantifier::None) word(kQ[static_cast<int>(l.quantifier)]);
                present(l.escape, "escape");
                return;
            }
            case NodeKind::Function: {
                const auto& f = static_cast<const Function&>(node);
                flag(f.approximate, "APPROXIMATE");
                out_ += ' ';
                out_ += f.callee ? "callee" : render_name(f.name);
                flag(!f.parens, "no_parens");
                flag(f.chained, "chained");
                if (f.quantifier == ArgQuantifier::Distinct) word("distinct");
                if (f.quantifier == ArgQuantifier::All) word("all");
                if (f.parens) word("args=" + std::to_string(f.args.size()));
                count("order_by", f.order_by.size());
                if (f.having_bound == HavingBound::Max) word("having_max");
                if (f.having_bound == HavingBound::Min) word("having_min");
                present(f.limit, "limit");
                flag(f.inner_nulls_first, "nulls_before_order");
                if (f.inner_nulls == NullTreatment::IgnoreNulls) word("inner_ignore_nulls");
                if (f.inner_nulls == NullTreatment::RespectNulls) word("inner_respect_nulls");
                if (f.placing) word("placing");
                if (f.overflow == Overflow::Error) word("on_overflow_error");
                if (f.overflow == Overflow::Truncate) word("on_overflow_truncate");
                if (f.overflow_count == OverflowCount::With) word("with_count");
                if (f.overflow_count == OverflowCount::Without) word("without_count");
                if (f.from_end == FromEnd::First) word("from_first");
                if (f.from_end == FromEnd::Last) word("from_last");
                if (f.nulls == NullTreatment::IgnoreNulls) word("ignore_nulls");
                if (f.nulls == NullTreatment::RespectNulls) word("respect_nulls");
                if (f.has_within_group) word("within_group=" + std::to_string(f.within_group.size()));
                present(f.filter, "filter");
                present(f.over, "over");
                ident("over", f.over_name);
                if (f.json) json(*f.json);
                return;
            }
            case NodeKind::Cast: {
                const auto& c = static_cast<const Cast&>(node);
                static constexpr std::string_view kKinds[] = {"CAST", "TRY_CAST", "SAFE_CAST", "::", "?::"};
                word(kKinds[static_cast<int>(c.cast_kind)]);
                type("type", c.type);
                present(c.format, "format");
                return;
            }
            case NodeKind::JsonKeyValue:
                flag(static_cast<const JsonKeyValue&>(node).key_keyword, "key");
                return;
            case NodeKind::CustomOperator:
                word(static_cast<const CustomOperator&>(node).text);
                return;
            case NodeKind::Tuple:
                word("items=" + std::to_string(static_cast<const Tuple&>(node).items.size()));
                return;
            case NodeKind::QualifiedWildcard:
                name("qualifier", static_cast<const QualifiedWildcard&>(node).qualifier);
                present(static_cast<const QualifiedWildcard&>(node).base, "base");
                wildcard_options(static_cast<const QualifiedWildcard&>(node).options);
                return;
            case NodeKind::NamedArgument: {
                const auto& a = static_cast<const NamedArgument&>(node);
                ident("name", a.name);
                static constexpr std::string_view kOps[] = {"=>", ":=", "=", ":"};
                word(kOps[static_cast<int>(a.op)]);
                return;
            }
            case NodeKind::Interval: {
                const auto& i = static_cast<const Interval&>(node);
                ident("unit", i.leading_unit);
                if (!i.leading_precision.empty()) text("precision", i.leading_precision);
                ident("to", i.trailing_unit);
                if (!i.trailing_precision.empty()) text("to_precision", i.trailing_precision);
                for (const IntervalPart& part : i.more_parts) ident("then", part.unit);
                return;
            }
            case NodeKind::TypedString: {
                const auto& s = static_cast<const TypedString&>(node);
                type("type", s.type);
                word(s.value->text);
                return;
            }
            case NodeKind::DatePart: {
                const auto& d = static_cast<const DatePart&>(node);
                ident("part", d.part);
                ident("argument", d.argument);
                return;
            }
            case NodeKind::Extract:
                flag(static_cast<const Extract&>(node).date_part, "date_part");
                flag(static_cast<const Extract&>(node).comma, "comma");
                ident("field", static_cast<const Extract&>(node).field);
                ident("field_argument", static_cast<const Extract&>(node).field_argument);
                return;
            case NodeKind::Substring: {
                const auto& s = static_cast<const Substring&>(node);
                ident("name", s.name);
                present(s.from, "from");
                present(s.length, "for");
                flag(s.for_first, "for_first");
                return;
            }
            case NodeKind::Trim: {
                const auto& t = static_cast<const Trim&>(node);
                static constexpr std::string_view kWhere[] = {"", "BOTH", "LEADING", "TRAILING"};
                if (t.where != TrimWhere::None) word(kWhere[static_cast<int>(t.where)]);
                flag(t.no_from, "no_from");
                present(t.chars, "chars");
                return;
            }
            case NodeKind::AtTimeZone:
                flag(static_cast<const AtTimeZone&>(node).local, "local");
                return;
            case NodeKind::Collate: {
                const auto& c = static_cast<const Collate&>(node);
                name("collation", c.collation);
                if (c.collation_string) text("collation", c.collation_string->text);
                return;
            }
            case NodeKind::Array: {
                const auto& a = static_cast<const Array&>(node);
                flag(a.keyword, "keyword");
                type("type", a.element_type);
                count("elements", a.elements.size());
                present(a.query, "query");
                return;
            }
            case NodeKind::Subscript: {
                const auto& s = static_cast<const Subscript&>(node);
                present(s.index, "index");
                flag(s.slice, "slice");
                present(s.upper, "upper");
                flag(s.has_stride, "stride");
                present(s.stride, "stride_value");
                return;
            }
            case NodeKind::FieldAccess:
                ident("field", static_cast<const FieldAccess&>(node).field);
                return;
            case NodeKind::Struct: {
                const auto& s = static_cast<const Struct&>(node);
                word(s.style == StructStyle::Braces ? "braces" : "keyword");
                type("type", s.type);
                for (const StructField& f : s.fields) {
                    if (f.name.empty()) {
                        word("_");
                    } else {
                        ident("field", f.name);
                    }
                }
                return;
            }
            case NodeKind::Map:
                count("entries", static_cast<const Map&>(node).entries.size());
                return;
            case NodeKind::ListComprehension: {
                const auto& l = static_cast<const ListComprehension&>(node);
                idents("vars", l.vars);
                present(l.condition, "if");
                return;
            }
            case NodeKind::Lambda: {
                const auto& l = static_cast<const Lambda&>(node);
                idents("params", l.params);
                flag(l.parens, "parens");
                return;
            }
            case NodeKind::JsonPath: {
                const auto& p = static_cast<const JsonPath&>(node);
                out_ += " path=";
                for (const PathStep& step : p.steps) {
                    if (step.kind == PathStepKind::Wildcard) {
                        out_ += step.colon ? ":[*]" : "[*]";
                    } else if (step.kind == PathStepKind::Index) {
                        out_ += step.colon ? ":[]" : "[]";
                    } else {
                        out_ += step.colon ? ':' : '.';
                        render_ident_to(step.key, out_);
                    }
                }
                return;
            }
            case NodeKind::Quantified: {
                static constexpr std::string_view kQ[] = {"ANY", "ALL", "SOME"};
                word(kQ[static_cast<int>(static_cast<const Quantified&>(node).quantifier)]);
                return;
            }
            case NodeKind::InlineFunction: {
                const auto& f = static_cast<const InlineFunction&>(node);
                ident("name", f.name);
                count("params", f.params.size());
                type("returns", f.returns);
                if (!f.characteristics.empty()) text("characteristics", f.characteristics);
                if (!f.block.empty()) text("block", f.block);
                return;
            }
            case NodeKind::ObjectReference: {
                const auto& r = static_cast<const ObjectReference&>(node);
                ident("keyword", r.keyword);
                name("name", r.name);
                return;
            }
            case NodeKind::Wildcard:
                wildcard_options(static_cast<const Wildcard&>(node).options);
                return;
            case NodeKind::GroupingSets:
            case NodeKind::Rollup:
            case NodeKind::Cube:
            case NodeKind::Position:
            case NodeKind::Exists:
            case NodeKind::Subquery:
            case NodeKind::Nested:
            case NodeKind::FromItem:
            case NodeKind::ParenQuery:
                return;
        }
    }

private:
    std::string& out_;
};

}  // namespace

std::string dump(const Node& root, bool positions) {
    std::string out;
    Describer describer(out);
    // A null entry closes the node opened before it.
    std::vector<const Node*> stack{&root};
    std::vector<const Node*> children;
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        if (node == nullptr) {
            out += ')';
            continue;
        }
        if (!out.empty() && out.back() != '(') out += ' ';
        out += '(';
        out += node_kind_name(node->kind);
        if (positions) {
            out += '@';
            out += std::to_string(node->pos.line);
            out += ':';
            out += std::to_string(node->pos.column);
        }
        describer.describe(*node);
        stack.push_back(nullptr);
        children.clear();
        append_children(*node, children);
        for (std::size_t i = children.size(); i > 0; --i) stack.push_back(children[i - 1]);
    }
    return out;
}

}  // namespace vesk::sql
