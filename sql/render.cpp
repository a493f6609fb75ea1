#include "sql/render.hpp"

#include <vector>

namespace vesk::sql {
namespace {

void quote_to(std::string_view value, char open, char close, std::string& out) {
    out += open;
    for (char c : value) {
        out += c;
        if (c == close) out += c;
    }
    out += close;
}

void data_type_to(const DataType& type, std::string& out);

void type_field_to(const TypeField& field, std::string& out) {
    if (!field.name.empty()) {
        render_ident_to(field.name, out);
        out += field.colon ? ": " : " ";
    }
    data_type_to(*field.type, out);
    if (field.not_null) out += " NOT NULL";
}

// Types nest at most as deep as the parser's nesting limit allows.
void data_type_to(const DataType& type, std::string& out) {
    for (std::size_t i = 0; i < type.words.size(); ++i) {
        if (i > 0) out += type.dotted ? "." : " ";
        render_ident_to(type.words[i], out);
    }
    if (type.field_brackets != 0) {
        out += type.field_brackets;
        for (std::size_t i = 0; i < type.fields.size(); ++i) {
            if (i > 0) out += ", ";
            type_field_to(*type.fields[i], out);
        }
        out += type.field_brackets == '<' ? '>' : ')';
    } else if (type.has_params) {
        out += '(';
        for (std::size_t i = 0; i < type.params.size(); ++i) {
            if (i > 0) out += ", ";
            out += type.params[i];
        }
        out += ')';
    }
    for (const Ident& word : type.suffix_words) {
        out += ' ';
        render_ident_to(word, out);
    }
    for (std::string_view dim : type.array_dims) {
        out += '[';
        out += dim;
        out += ']';
    }
}

// A row pattern; its groups nest at most as deep as the parser's nesting limit allows.
void pattern_to(const PatternTerm& term, std::string& out) {
    switch (term.kind) {
        case PatternKind::Symbol:
            render_ident_to(term.symbol, out);
            return;
        case PatternKind::Anchor:
            out += term.anchor;
            return;
        case PatternKind::Concat:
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
        case PatternKind::Group:
            out += '(';
            if (term.inner) pattern_to(*term.inner, out);
            out += ')';
            return;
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
            if (term.quantifier == '{') {
                out += '{';
                out += term.min;
                if (term.comma) out += ',';
                out += term.max;
                out += '}';
            } else {
                out += term.quantifier;
            }
            if (term.reluctant) out += '?';
            return;
    }
}

// One piece of output: literal text, a node still to expand, an identifier or a type.
struct Item {
    enum Kind : std::uint8_t { Text, NodeRef, IdentRef, TypeRef, PatternRef };
    Kind kind;
    const void* ptr;
    std::string_view text;
};

class Renderer {
public:
    explicit Renderer(std::string& out) : out_(out) {}

    void run(const Node& root) {
        stack_.push_back(Item{Item::NodeRef, &root, {}});
        while (!stack_.empty()) {
            Item item = stack_.back();
            stack_.pop_back();
            switch (item.kind) {
                case Item::Text:
                    out_ += item.text;
                    break;
                case Item::IdentRef:
                    render_ident_to(*static_cast<const Ident*>(item.ptr), out_);
                    break;
                case Item::TypeRef:
                    data_type_to(*static_cast<const DataType*>(item.ptr), out_);
                    break;
                case Item::PatternRef:
                    pattern_to(*static_cast<const PatternTerm*>(item.ptr), out_);
                    break;
                case Item::NodeRef:
                    pending_.clear();
                    expand(*static_cast<const Node*>(item.ptr));
                    for (std::size_t i = pending_.size(); i > 0; --i) stack_.push_back(pending_[i - 1]);
                    break;
            }
        }
    }

private:
    void t(std::string_view text) { pending_.push_back(Item{Item::Text, nullptr, text}); }
    void n(const Node* node) { pending_.push_back(Item{Item::NodeRef, node, {}}); }
    void id(const Ident& ident) { pending_.push_back(Item{Item::IdentRef, &ident, {}}); }
    void type(const DataType* type) { pending_.push_back(Item{Item::TypeRef, type, {}}); }
    void pattern(const PatternTerm* term) { pending_.push_back(Item{Item::PatternRef, term, {}}); }
    void name(const ObjectName& name) {
        for (std::size_t i = 0; i < name.size(); ++i) {
            if (i > 0) t(".");
            id(name[i]);
        }
    }
    template <typename T>
    void list(NodeList<const T*> items, std::string_view sep = ", ") {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0) t(sep);
            n(items[i]);
        }
    }
    void idents(NodeList<Ident> items) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0) t(", ");
            id(items[i]);
        }
    }
    void names(NodeList<ObjectName> items) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0) t(", ");
            name(items[i]);
        }
    }

    void alias(const TableAlias* a) {
        if (!a) return;
        t(" AS ");
        if (!a->name.empty()) {
            id(a->name);
            if (!a->columns.empty()) t(" ");
        }
        if (!a->columns.empty()) {
            t("(");
            for (std::size_t i = 0; i < a->columns.size(); ++i) {
                if (i > 0) t(", ");
                id(a->columns[i]);
                if (!a->column_types.empty()) {
                    t(" ");
                    type(a->column_types[i]);
                }
            }
            t(")");
        }
    }

    void sample(const TableSample* s) {
        if (!s) return;
        t(s->keyword == SampleKind::Sample        ? " SAMPLE "
          : s->keyword == SampleKind::UsingSample ? " USING SAMPLE "
                                                  : " TABLESAMPLE ");
        if (!s->parens) {
            // USING SAMPLE 10% [(method [, seed])]
            list(s->args);
            if (!s->unit.empty()) {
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
        if (!s->method.empty()) {
            id(s->method);
            t(" ");
        }
        t("(");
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
        if (s->seed) {
            t(" ");
            t(s->seed_word);
            t(" (");
            n(s->seed);
            t(")");
        }
    }

    void set_quantifier(SetQuantifier quantifier) {
        switch (quantifier) {
            case SetQuantifier::None: break;
            case SetQuantifier::All: t(" ALL"); break;
            case SetQuantifier::Distinct: t(" DISTINCT"); break;
            case SetQuantifier::ByName: t(" BY NAME"); break;
            case SetQuantifier::AllByName: t(" ALL BY NAME"); break;
            case SetQuantifier::DistinctByName: t(" DISTINCT BY NAME"); break;
        }
    }

    void json_format(const Ident& encoding) {
        t(" FORMAT JSON");
        if (!encoding.empty()) {
            t(" ENCODING ");
            id(encoding);
        }
    }

    void json_behavior(const JsonBehavior& b, std::string_view on) {
        static constexpr std::string_view kWords[] = {"",     " NULL",  " ERROR",   " EMPTY",   " EMPTY ARRAY",
                                                      " EMPTY OBJECT", " TRUE", " FALSE", " UNKNOWN", " DEFAULT "};
        if (b.kind == JsonBehaviorKind::None) return;
        t(kWords[static_cast<int>(b.kind)]);
        if (b.default_value) n(b.default_value);
        t(on);
    }

    // In one order every function accepts: PASSING, ON NULL, UNIQUE, RETURNING, the
    // wrapper, the quotes, then ON EMPTY and ON ERROR as written.
    void json_clauses(const JsonClauses& c) {
        if (!c.passing.empty()) {
            t(" PASSING ");
            for (std::size_t i = 0; i < c.passing.size(); ++i) {
                if (i > 0) t(", ");
                n(c.passing[i].value);
                t(" AS ");
                id(c.passing[i].name);
            }
        }
        if (c.on_null == JsonOnNull::Null) t(" NULL ON NULL");
        if (c.on_null == JsonOnNull::Absent) t(" ABSENT ON NULL");
        if (c.unique != JsonUnique::None) {
            t(c.unique == JsonUnique::With ? " WITH UNIQUE" : " WITHOUT UNIQUE");
            if (c.unique_keys) t(" KEYS");
        }
        if (c.returning) {
            t(" RETURNING ");
            type(c.returning);
            if (c.returning_format) json_format(c.returning_encoding);
        }
        if (c.wrapper != JsonWrapper::None) {
            static constexpr std::string_view kWrappers[] = {"", " WITHOUT", " WITH", " WITH CONDITIONAL",
                                                             " WITH UNCONDITIONAL"};
            t(kWrappers[static_cast<int>(c.wrapper)]);
            if (c.wrapper_array) t(" ARRAY");
            t(" WRAPPER");
        }
        if (c.quotes != JsonQuotes::None) {
            t(c.quotes == JsonQuotes::Keep ? " KEEP QUOTES" : " OMIT QUOTES");
            if (c.quotes_on_scalar) t(" ON SCALAR STRING");
        }
        if (c.error_first) {
            json_behavior(c.on_error, " ON ERROR");
            json_behavior(c.on_empty, " ON EMPTY");
        } else {
            json_behavior(c.on_empty, " ON EMPTY");
            json_behavior(c.on_error, " ON ERROR");
        }
    }

    void sort_suffix(SortOrder order, NullsOrder nulls) {
        if (order == SortOrder::Asc) t(" ASC");
        if (order == SortOrder::Desc) t(" DESC");
        if (nulls == NullsOrder::First) t(" NULLS FIRST");
        if (nulls == NullsOrder::Last) t(" NULLS LAST");
    }

    void order_by(NodeList<const OrderByItem*> items) {
        t("ORDER BY ");
        list(items);
    }

    void frame_bound(const FrameBound& b) {
        switch (b.kind) {
            case FrameBoundKind::UnboundedPreceding: t("UNBOUNDED PRECEDING"); break;
            case FrameBoundKind::UnboundedFollowing: t("UNBOUNDED FOLLOWING"); break;
            case FrameBoundKind::CurrentRow: t("CURRENT ROW"); break;
            case FrameBoundKind::Preceding:
                n(b.offset);
                t(" PRECEDING");
                break;
            case FrameBoundKind::Following:
                n(b.offset);
                t(" FOLLOWING");
                break;
        }
    }

    void pivot_values(NodeList<PivotValue> values) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) t(", ");
            n(values[i].expr);
            if (!values[i].alias.empty()) {
                t(" AS ");
                id(values[i].alias);
            }
        }
    }

    void wildcard_options(const WildcardOptions* o) {
        if (!o) return;
        if (o->ilike) {
            t(" ");
            t(o->pattern_words.empty() ? std::string_view("ILIKE") : o->pattern_words);
            t(" ");
            n(o->ilike);
        }
        if (!o->exclude.empty()) {
            t(o->exclude_parens ? " EXCLUDE (" : " EXCLUDE ");
            names(o->exclude);
            if (o->exclude_parens) t(")");
        }
        if (!o->except.empty()) {
            t(" EXCEPT (");
            names(o->except);
            t(")");
        }
        if (!o->replace.empty()) {
            t(o->replace_parens ? " REPLACE (" : " REPLACE ");
            for (std::size_t i = 0; i < o->replace.size(); ++i) {
                if (i > 0) t(", ");
                n(o->replace[i].expr);
                t(" AS ");
                id(o->replace[i].name);
            }
            if (o->replace_parens) t(")");
        }
        if (!o->rename.empty()) {
            t(o->rename_parens ? " RENAME (" : " RENAME ");
            for (std::size_t i = 0; i < o->rename.size(); ++i) {
                if (i > 0) t(", ");
                id(o->rename[i].from);
                t(" AS ");
                id(o->rename[i].to);
            }
            if (o->rename_parens) t(")");
        }
    }

    void null_treatment(NullTreatment nulls) {
        if (nulls == NullTreatment::IgnoreNulls) t(" IGNORE NULLS");
        if (nulls == NullTreatment::RespectNulls) t(" RESPECT NULLS");
    }

    // The clauses after FROM.
    void select_tail(const Select& s) {
        for (const LateralView* view : s.lateral_views) {
            t(" ");
            n(view);
        }
        if (s.connect_by && s.connect_by_before_where) connect_by(*s.connect_by);
        if (s.where) {
            t(" WHERE ");
            n(s.where);
        }
        if (s.connect_by && !s.connect_by_before_where) connect_by(*s.connect_by);
        if (s.group_by.kind == GroupByKind::All) t(" GROUP BY ALL");
        if (s.group_by.kind == GroupByKind::Exprs) {
            t(s.group_by.distinct ? " GROUP BY DISTINCT " : " GROUP BY ");
            list(s.group_by.exprs);
        }
        if (s.group_by.grouping_sets) {
            t(" ");
            n(s.group_by.grouping_sets);
        }
        if (s.group_by.with_rollup) t(" WITH ROLLUP");
        if (s.group_by.with_cube) t(" WITH CUBE");
        if (s.group_by.with_totals) t(" WITH TOTALS");
        if (s.having) {
            t(" HAVING ");
            n(s.having);
        }
        auto windows = [&] {
            if (s.windows.empty()) return;
            t(" WINDOW ");
            list(s.windows);
        };
        auto qualify = [&] {
            if (!s.qualify) return;
            t(" QUALIFY ");
            n(s.qualify);
        };
        if (s.qualify_before_window) {
            qualify();
            windows();
        } else {
            windows();
            qualify();
        }
    }

    void connect_by(const ConnectBy& c) {
        auto start_with = [&] {
            t(" START WITH ");
            n(c.start_with);
        };
        if (c.start_with && c.start_first) start_with();
        t(c.nocycle ? " CONNECT BY NOCYCLE " : " CONNECT BY ");
        list(c.conditions);
        if (c.start_with && !c.start_first) start_with();
    }

    void expand(const Node& node) {
        switch (node.kind) {
            case NodeKind::Statement: {
                const auto& s = static_cast<const Statement&>(node);
                if (s.query) {
                    n(s.query);
                } else {
                    t(s.text);
                }
                return;
            }
            case NodeKind::Query: {
                const auto& q = static_cast<const Query&>(node);
                if (q.with) {
                    t(q.with->recursive ? "WITH RECURSIVE " : "WITH ");
                    list(q.with->functions);
                    if (!q.with->functions.empty() && !q.with->ctes.empty()) t(", ");
                    list(q.with->ctes);
                    t(" ");
                }
                n(q.body);
                if (q.order_by_all) {
                    t(" ORDER BY ALL");
                    sort_suffix(q.order_by_all_order, q.order_by_all_nulls);
                } else if (!q.order_by.empty()) {
                    t(" ");
                    order_by(q.order_by);
                }
                if (!q.cluster_by.empty()) {
                    t(" CLUSTER BY ");
                    list(q.cluster_by);
                }
                if (!q.distribute_by.empty()) {
                    t(" DISTRIBUTE BY ");
                    list(q.distribute_by);
                }
                if (!q.sort_by.empty()) {
                    t(" SORT BY ");
                    list(q.sort_by);
                }
                if (!q.sample_after_limit) sample(q.sample);
                auto locking = [&] {
                    for (const LockingClause& c : q.locking) {
                        static constexpr std::string_view kStrengths[] = {" FOR UPDATE", " FOR NO KEY UPDATE",
                                                                          " FOR SHARE", " FOR KEY SHARE"};
                        t(kStrengths[static_cast<int>(c.strength)]);
                        if (!c.of.empty()) {
                            t(" OF ");
                            names(c.of);
                        }
                        if (c.wait == LockWait::Nowait) t(" NOWAIT");
                        if (c.wait == LockWait::SkipLocked) t(" SKIP LOCKED");
                    }
                };
                if (q.locking_before_limit) locking();
                if (const LimitClause* l = q.limit) {
                    auto offset = [&] {
                        t(" OFFSET ");
                        n(l->offset);
                        if (l->offset_rows == OffsetRows::Row) t(" ROW");
                        if (l->offset_rows == OffsetRows::Rows) t(" ROWS");
                    };
                    auto limit = [&] {
                        if (l->limit_all) {
                            t(" LIMIT ALL");
                        } else if (l->limit) {
                            t(" LIMIT ");
                            n(l->limit);
                        }
                    };
                    if (l->limit_comma) {
                        t(" LIMIT ");
                        n(l->offset);
                        t(", ");
                        n(l->limit);
                    } else if (l->offset_first) {
                        if (l->offset) offset();
                        limit();
                    } else {
                        limit();
                        if (l->offset) offset();
                    }
                    if (const Fetch* f = l->fetch) {
                        t(f->bare ? " FETCH" : f->next ? " FETCH NEXT" : " FETCH FIRST");
                        if (f->quantity) {
                            t(" ");
                            n(f->quantity);
                            if (f->percent) t(" PERCENT");
                        }
                        if (!f->no_rows) t(f->row ? " ROW" : " ROWS");
                        if (!f->no_only) t(f->with_ties ? " WITH TIES" : " ONLY");
                    }
                }
                if (q.sample_after_limit) sample(q.sample);
                if (!q.locking_before_limit) locking();
                for (const PipeOperator* pipe : q.pipes) {
                    t(" ");
                    n(pipe);
                }
                return;
            }
            case NodeKind::PipeOperator: {
                const auto& p = static_cast<const PipeOperator&>(node);
                t("|>");
                auto ordered = [&](NodeList<PipeItem> items) {
                    for (std::size_t i = 0; i < items.size(); ++i) {
                        t(i > 0 ? ", " : " ");
                        n(items[i].item);
                        sort_suffix(items[i].order, items[i].nulls);
                    }
                };
                switch (p.op) {
                    case PipeOp::Select:
                        t(" SELECT");
                        if (p.distinct == DistinctKind::All) t(" ALL");
                        if (p.distinct == DistinctKind::Distinct) t(" DISTINCT");
                        if (p.select_as == SelectAs::Struct) t(" AS STRUCT");
                        if (p.select_as == SelectAs::Value) t(" AS VALUE");
                        t(" ");
                        list(p.items);
                        return;
                    case PipeOp::Extend:
                    case PipeOp::Window:
                        t(p.op == PipeOp::Extend ? " EXTEND " : " WINDOW ");
                        list(p.items);
                        return;
                    case PipeOp::Set:
                        t(" SET ");
                        for (std::size_t i = 0; i < p.assignments.size(); ++i) {
                            if (i > 0) t(", ");
                            name(p.assignments[i].column);
                            t(" = ");
                            n(p.assignments[i].value);
                        }
                        return;
                    case PipeOp::Drop:
                        t(" DROP ");
                        names(p.columns);
                        return;
                    case PipeOp::Rename:
                        t(" RENAME ");
                        for (std::size_t i = 0; i < p.renames.size(); ++i) {
                            if (i > 0) t(", ");
                            id(p.renames[i].from);
                            t(" AS ");
                            id(p.renames[i].to);
                        }
                        return;
                    case PipeOp::As:
                        t(" AS ");
                        id(p.alias->name);
                        return;
                    case PipeOp::Where:
                        t(" WHERE ");
                        n(p.condition);
                        return;
                    case PipeOp::Limit:
                        t(" LIMIT ");
                        n(p.limit);
                        if (p.offset) {
                            t(" OFFSET ");
                            n(p.offset);
                        }
                        return;
                    case PipeOp::Aggregate:
                        t(" AGGREGATE");
                        ordered(p.aggregates);
                        if (p.group_by) {
                            t(p.group_and_order ? " GROUP AND ORDER BY" : " GROUP BY");
                            ordered(p.groups);
                        }
                        return;
                    case PipeOp::OrderBy:
                        t(" ");
                        order_by(p.order_by);
                        return;
                    case PipeOp::SetOperation:
                        switch (p.set_op) {
                            case SetOperator::Union: t(" UNION"); break;
                            case SetOperator::Intersect: t(" INTERSECT"); break;
                            case SetOperator::Except: t(" EXCEPT"); break;
                            case SetOperator::Minus: t(" MINUS"); break;
                        }
                        set_quantifier(p.quantifier);
                        for (std::size_t i = 0; i < p.queries.size(); ++i) {
                            t(i > 0 ? ", (" : " (");
                            n(p.queries[i]);
                            t(")");
                        }
                        return;
                    case PipeOp::Join:
                        t(" ");
                        n(p.join);
                        return;
                    case PipeOp::Call:
                        t(" CALL ");
                        n(p.call);
                        alias(p.alias);
                        return;
                    case PipeOp::TableSample:
                        sample(p.sample);
                        return;
                    case PipeOp::Pivot:
                    case PipeOp::Unpivot:
                    case PipeOp::MatchRecognize:
                        t(" ");
                        n(p.relation);
                        return;
                    case PipeOp::Distinct:
                        t(" DISTINCT");
                        return;
                }
                return;
            }
            case NodeKind::InlineFunction: {
                const auto& f = static_cast<const InlineFunction&>(node);
                t("FUNCTION ");
                id(f.name);
                t("(");
                for (std::size_t i = 0; i < f.params.size(); ++i) {
                    if (i > 0) t(", ");
                    id(f.params[i]->name);
                    t(" ");
                    type(f.params[i]->type);
                }
                t(") RETURNS ");
                type(f.returns);
                t(" RETURN ");
                n(f.body);
                return;
            }
            case NodeKind::Cte: {
                const auto& c = static_cast<const Cte&>(node);
                id(c.name);
                if (!c.columns.empty()) {
                    t(" (");
                    idents(c.columns);
                    t(")");
                }
                if (!c.max_recursion_level.empty()) {
                    t(" MAX RECURSION LEVEL ");
                    t(c.max_recursion_level);
                }
                t(c.no_as ? " " : " AS ");
                if (c.materialization == CteMaterialization::Materialized) t("MATERIALIZED ");
                if (c.materialization == CteMaterialization::NotMaterialized) t("NOT MATERIALIZED ");
                t("(");
                n(c.query);
                t(")");
                if (const CteSearch* s = c.search) {
                    t(s->depth_first ? " SEARCH DEPTH FIRST BY " : " SEARCH BREADTH FIRST BY ");
                    idents(s->by);
                    t(" SET ");
                    id(s->set);
                }
                if (const CteCycle* cy = c.cycle) {
                    t(" CYCLE ");
                    idents(cy->columns);
                    t(" SET ");
                    id(cy->set);
                    if (cy->mark_value) {
                        t(" TO ");
                        n(cy->mark_value);
                        t(" DEFAULT ");
                        n(cy->mark_default);
                    }
                    t(" USING ");
                    id(cy->path);
                }
                return;
            }
            case NodeKind::Select: {
                const auto& s = static_cast<const Select&>(node);
                if (s.from_first) {
                    t("FROM ");
                    list(s.from);
                    if (s.projection.empty()) {
                        select_tail(s);
                        return;
                    }
                    t(" ");
                }
                t("SELECT");
                switch (s.distinct) {
                    case DistinctKind::None: break;
                    case DistinctKind::All: t(" ALL"); break;
                    case DistinctKind::Distinct: t(" DISTINCT"); break;
                    case DistinctKind::DistinctOn:
                        t(" DISTINCT ON (");
                        list(s.distinct_on);
                        t(")");
                        break;
                }
                if (s.select_as == SelectAs::Struct) t(" AS STRUCT");
                if (s.select_as == SelectAs::Value) t(" AS VALUE");
                if (s.top) {
                    t(" TOP ");
                    if (s.top->parens) t("(");
                    n(s.top->quantity);
                    if (s.top->parens) t(")");
                    if (s.top->percent) t(" PERCENT");
                    if (s.top->with_ties) t(" WITH TIES");
                }
                if (!s.projection.empty()) {
                    t(" ");
                    list(s.projection);
                }
                if (!s.exclude.empty()) {
                    t(s.exclude_parens ? " EXCLUDE (" : " EXCLUDE ");
                    names(s.exclude);
                    if (s.exclude_parens) t(")");
                }
                if (s.transform_script) {
                    t(" USING ");
                    n(s.transform_script);
                    if (!s.transform_columns.empty()) {
                        t(s.transform_columns_parens ? " AS (" : " AS ");
                        idents(s.transform_columns);
                        if (s.transform_columns_parens) t(")");
                    }
                }
                if (s.into) {
                    t(" INTO ");
                    if (s.into->temporary) {
                        t(s.into->temporary_word);
                        t(" ");
                    }
                    if (s.into->unlogged) t("UNLOGGED ");
                    if (s.into->table) t("TABLE ");
                    name(s.into->name);
                }
                if (!s.from.empty() && !s.from_first) {
                    t(" FROM ");
                    list(s.from);
                    if (s.from_trailing_comma) t(",");
                }
                select_tail(s);
                return;
            }
            case NodeKind::ParenQuery:
                t("(");
                n(static_cast<const ParenQuery&>(node).query);
                t(")");
                return;
            case NodeKind::SetOperation: {
                const auto& s = static_cast<const SetOperation&>(node);
                n(s.left);
                switch (s.op) {
                    case SetOperator::Union: t(" UNION"); break;
                    case SetOperator::Intersect: t(" INTERSECT"); break;
                    case SetOperator::Except: t(" EXCEPT"); break;
                    case SetOperator::Minus: t(" MINUS"); break;
                }
                set_quantifier(s.quantifier);
                t(" ");
                n(s.right);
                return;
            }
            case NodeKind::Values: {
                const auto& v = static_cast<const Values&>(node);
                t("VALUES ");
                for (std::size_t i = 0; i < v.rows.size(); ++i) {
                    if (i > 0) t(", ");
                    if (v.parenthesized) {
                        t(v.row_keyword ? "ROW(" : "(");
                        list(v.rows[i]);
                        t(")");
                    } else {
                        list(v.rows[i]);
                    }
                }
                return;
            }
            case NodeKind::PivotStatement: {
                const auto& p = static_cast<const PivotStatement&>(node);
                t(p.wider ? "PIVOT_WIDER " : "PIVOT ");
                n(p.source);
                for (std::size_t i = 0; i < p.on.size(); ++i) {
                    t(i == 0 ? " ON " : ", ");
                    n(p.on[i].expr);
                    if (p.on[i].in) {
                        t(" IN (");
                        pivot_values(p.on[i].values);
                        t(")");
                    }
                }
                if (!p.using_values.empty()) {
                    t(" USING ");
                    pivot_values(p.using_values);
                }
                if (!p.group_by.empty()) {
                    t(" GROUP BY ");
                    list(p.group_by);
                }
                return;
            }
            case NodeKind::UnpivotStatement: {
                const auto& u = static_cast<const UnpivotStatement&>(node);
                t(u.longer ? "PIVOT_LONGER " : "UNPIVOT ");
                n(u.source);
                t(" ON ");
                pivot_values(u.on);
                if (u.into) {
                    t(" INTO NAME ");
                    id(u.name_column);
                    t(" VALUE ");
                    idents(u.value_columns);
                }
                return;
            }
            case NodeKind::SelectItem: {
                const auto& item = static_cast<const SelectItem&>(node);
                switch (item.item_kind) {
                    case SelectItemKind::Wildcard:
                        t("*");
                        break;
                    case SelectItemKind::QualifiedWildcard:
                        if (item.base) {
                            n(item.base);
                        } else {
                            name(item.qualifier);
                        }
                        t(".*");
                        break;
                    case SelectItemKind::Expr:
                        n(item.expr);
                        return;
                    case SelectItemKind::AliasedExpr:
                        n(item.expr);
                        t(" AS ");
                        if (item.alias_columns.empty()) {
                            id(item.alias);
                        } else {
                            t("(");
                            idents(item.alias_columns);
                            t(")");
                        }
                        return;
                }
                wildcard_options(item.options);
                return;
            }
            case NodeKind::FromItem: {
                const auto& item = static_cast<const FromItem&>(node);
                n(item.relation);
                for (const Join* join : item.joins) {
                    t(" ");
                    n(join);
                }
                return;
            }
            case NodeKind::Join: {
                const auto& j = static_cast<const Join&>(node);
                if (j.constraint == JoinConstraint::Natural) t("NATURAL ");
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
                return;
            }
            case NodeKind::OrderByItem: {
                const auto& o = static_cast<const OrderByItem&>(node);
                n(o.expr);
                if (!o.using_operator.empty()) {
                    t(" USING ");
                    t(o.using_operator);
                }
                sort_suffix(o.order, o.nulls);
                return;
            }
            case NodeKind::NamedWindow: {
                const auto& w = static_cast<const NamedWindow&>(node);
                id(w.name);
                t(" AS ");
                if (w.spec) {
                    n(w.spec);
                } else {
                    id(w.reference);
                }
                return;
            }
            case NodeKind::WindowSpec: {
                const auto& w = static_cast<const WindowSpec&>(node);
                t("(");
                bool space = false;
                auto sep = [&] {
                    if (space) t(" ");
                    space = true;
                };
                if (!w.base.empty()) {
                    sep();
                    id(w.base);
                }
                if (!w.partition_by.empty()) {
                    sep();
                    t("PARTITION BY ");
                    list(w.partition_by);
                }
                if (!w.order_by.empty()) {
                    sep();
                    order_by(w.order_by);
                }
                if (const WindowFrame* f = w.frame) {
                    sep();
                    t(f->units == FrameUnits::Rows ? "ROWS " : f->units == FrameUnits::Range ? "RANGE " : "GROUPS ");
                    if (f->between) {
                        t("BETWEEN ");
                        frame_bound(f->start);
                        t(" AND ");
                        frame_bound(f->end);
                    } else {
                        frame_bound(f->start);
                    }
                    switch (f->exclude) {
                        case FrameExclude::None: break;
                        case FrameExclude::CurrentRow: t(" EXCLUDE CURRENT ROW"); break;
                        case FrameExclude::Group: t(" EXCLUDE GROUP"); break;
                        case FrameExclude::Ties: t(" EXCLUDE TIES"); break;
                        case FrameExclude::NoOthers: t(" EXCLUDE NO OTHERS"); break;
                    }
                }
                t(")");
                return;
            }
            case NodeKind::LateralView: {
                const auto& v = static_cast<const LateralView&>(node);
                t(v.outer ? "LATERAL VIEW OUTER " : "LATERAL VIEW ");
                n(v.call);
                if (!v.table_alias.empty()) {
                    t(" ");
                    id(v.table_alias);
                }
                if (v.as_keyword) {
                    t(" AS ");
                    idents(v.column_aliases);
                }
                return;
            }
            case NodeKind::TableRelation: {
                const auto& r = static_cast<const TableRelation&>(node);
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
                return;
            }
            case NodeKind::DerivedRelation: {
                const auto& r = static_cast<const DerivedRelation&>(node);
                t(r.lateral ? "LATERAL (" : "(");
                n(r.query);
                t(")");
                alias(r.alias);
                sample(r.sample);
                return;
            }
            case NodeKind::NestedJoinRelation: {
                const auto& r = static_cast<const NestedJoinRelation&>(node);
                t("(");
                n(r.inner);
                t(")");
                alias(r.alias);
                return;
            }
            case NodeKind::UnnestRelation: {
                const auto& r = static_cast<const UnnestRelation&>(node);
                t("UNNEST(");
                list(r.exprs);
                t(")");
                if (r.with_ordinality) t(" WITH ORDINALITY");
                alias(r.alias);
                if (r.with_offset) {
                    t(" WITH OFFSET");
                    if (!r.offset_alias.empty()) {
                        t(r.offset_as ? " AS " : " ");
                        id(r.offset_alias);
                    }
                }
                return;
            }
            case NodeKind::FunctionRelation: {
                const auto& r = static_cast<const FunctionRelation&>(node);
                if (r.lateral) t("LATERAL ");
                if (r.table_keyword) {
                    t("TABLE(");
                    n(r.call);
                    t(")");
                } else {
                    n(r.call);
                }
                if (r.with_ordinality) t(" WITH ORDINALITY");
                alias(r.alias);
                return;
            }
            case NodeKind::ValuesRelation: {
                const auto& r = static_cast<const ValuesRelation&>(node);
                n(r.values);
                alias(r.alias);
                return;
            }
            case NodeKind::PivotRelation: {
                const auto& p = static_cast<const PivotRelation&>(node);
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
                t(")");
                alias(p.alias);
                return;
            }
            case NodeKind::UnpivotRelation: {
                const auto& u = static_cast<const UnpivotRelation&>(node);
                if (u.source) {
                    n(u.source);
                    t(" ");
                }
                t("UNPIVOT ");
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
                t("))");
                alias(u.alias);
                return;
            }
            case NodeKind::PathRelation: {
                const auto& r = static_cast<const PathRelation&>(node);
                if (r.unpivot) t("UNPIVOT ");
                n(r.path);
                alias(r.alias);
                if (!r.at.empty()) {
                    t(" AT ");
                    id(r.at);
                }
                return;
            }
            case NodeKind::ArrayJoinRelation: {
                const auto& r = static_cast<const ArrayJoinRelation&>(node);
                for (std::size_t i = 0; i < r.items.size(); ++i) {
                    if (i > 0) t(", ");
                    n(r.items[i].expr);
                    if (!r.items[i].alias.empty()) {
                        t(" AS ");
                        id(r.items[i].alias);
                    }
                }
                return;
            }
            case NodeKind::MatchRecognizeRelation: {
                const auto& m = static_cast<const MatchRecognizeRelation&>(node);
                if (m.source) {
                    n(m.source);
                    t(" ");
                }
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
                return;
            }
            case NodeKind::Identifier:
                id(static_cast<const Identifier&>(node).ident);
                return;
            case NodeKind::CompoundIdentifier:
                name(static_cast<const CompoundIdentifier&>(node).parts);
                return;
            case NodeKind::Nested:
                t("(");
                n(static_cast<const Nested&>(node).inner);
                t(")");
                return;
            case NodeKind::Literal:
                t(static_cast<const Literal&>(node).text);
                return;
            case NodeKind::PositionalColumn:
                t(static_cast<const PositionalColumn&>(node).text);
                return;
            case NodeKind::Unary: {
                const auto& u = static_cast<const Unary&>(node);
                if (is_postfix(u.op)) {
                    n(u.operand);
                    t(unary_op_text(u.op));
                    return;
                }
                switch (u.op) {
                    case UnaryOp::Minus: {
                        // "- -5": two minus signs written together would open a comment.
                        const Unary* inner = u.operand->as<Unary>();
                        t(inner && inner->op == UnaryOp::Minus ? "- " : "-");
                        break;
                    }
                    case UnaryOp::Plus: t("+"); break;
                    case UnaryOp::Not: t("NOT "); break;
                    case UnaryOp::BitNot: {
                        // "~ ~5": written together they would read as the "~~" operator.
                        const Unary* inner = u.operand->as<Unary>();
                        t(inner && inner->op == UnaryOp::BitNot ? "~ " : "~");
                        break;
                    }
                    case UnaryOp::Prior: t("PRIOR "); break;
                    case UnaryOp::ConnectByRoot: t("CONNECT_BY_ROOT "); break;
                    case UnaryOp::Unpack: t("*"); break;
                    case UnaryOp::Abs: t("@"); break;  // its operand begins with "("
                    case UnaryOp::Factorial: break;
                }
                n(u.operand);
                return;
            }
            case NodeKind::Binary: {
                const auto& b = static_cast<const Binary&>(node);
                n(b.left);
                t(" ");
                t(binary_op_text(b.op));
                t(" ");
                n(b.right);
                return;
            }
            case NodeKind::Case: {
                const auto& c = static_cast<const Case&>(node);
                t("CASE");
                if (c.operand) {
                    t(" ");
                    n(c.operand);
                }
                for (const WhenClause& w : c.whens) {
                    t(" WHEN ");
                    n(w.condition);
                    t(" THEN ");
                    n(w.result);
                }
                if (c.else_result) {
                    t(" ELSE ");
                    n(c.else_result);
                }
                t(" END");
                return;
            }
            case NodeKind::IsCheck: {
                const auto& c = static_cast<const IsCheck&>(node);
                n(c.expr);
                if (c.postfix_keyword) {
                    t(c.test == IsTest::Null ? " ISNULL" : " NOTNULL");
                    return;
                }
                switch (c.test) {
                    case IsTest::Null: t(" IS NULL"); break;
                    case IsTest::NotNull: t(" IS NOT NULL"); break;
                    case IsTest::True: t(" IS TRUE"); break;
                    case IsTest::NotTrue: t(" IS NOT TRUE"); break;
                    case IsTest::False: t(" IS FALSE"); break;
                    case IsTest::NotFalse: t(" IS NOT FALSE"); break;
                    case IsTest::Unknown: t(" IS UNKNOWN"); break;
                    case IsTest::NotUnknown: t(" IS NOT UNKNOWN"); break;
                    case IsTest::Json: t(" IS JSON"); break;
                    case IsTest::NotJson: t(" IS NOT JSON"); break;
                }
                switch (c.json_shape) {
                    case JsonShape::None: break;
                    case JsonShape::Value: t(" VALUE"); break;
                    case JsonShape::Array: t(" ARRAY"); break;
                    case JsonShape::Object: t(" OBJECT"); break;
                    case JsonShape::Scalar: t(" SCALAR"); break;
                }
                if (c.unique_keys == UniqueKeys::With) t(" WITH UNIQUE KEYS");
                if (c.unique_keys == UniqueKeys::Without) t(" WITHOUT UNIQUE KEYS");
                return;
            }
            case NodeKind::IsDistinctFrom: {
                const auto& d = static_cast<const IsDistinctFrom&>(node);
                n(d.left);
                t(d.negated ? " IS NOT DISTINCT FROM " : " IS DISTINCT FROM ");
                n(d.right);
                return;
            }
            case NodeKind::InList: {
                const auto& in = static_cast<const InList&>(node);
                n(in.expr);
                t(in.negated ? " NOT IN (" : " IN (");
                list(in.list);
                t(")");
                return;
            }
            case NodeKind::InSubquery: {
                const auto& in = static_cast<const InSubquery&>(node);
                n(in.expr);
                t(in.negated ? " NOT IN (" : " IN (");
                n(in.query);
                t(")");
                return;
            }
            case NodeKind::InUnnest: {
                const auto& in = static_cast<const InUnnest&>(node);
                n(in.expr);
                t(in.negated ? " NOT IN UNNEST(" : " IN UNNEST(");
                n(in.array);
                t(")");
                return;
            }
            case NodeKind::InValue: {
                // The value never begins with "(" (that is an IN list) nor with
                // UNNEST( (IN UNNEST), so it renders as written.
                const auto& in = static_cast<const InValue&>(node);
                n(in.expr);
                t(in.negated ? " NOT IN " : " IN ");
                n(in.value);
                return;
            }
            case NodeKind::Between: {
                const auto& b = static_cast<const Between&>(node);
                n(b.expr);
                t(b.negated ? " NOT BETWEEN " : " BETWEEN ");
                if (b.symmetric) t("SYMMETRIC ");
                n(b.low);
                t(" AND ");
                n(b.high);
                return;
            }
            case NodeKind::Like: {
                const auto& l = static_cast<const Like&>(node);
                n(l.expr);
                if (l.negated) t(" NOT");
                switch (l.op) {
                    case LikeOp::Like: t(" LIKE "); break;
                    case LikeOp::ILike: t(" ILIKE "); break;
                    case LikeOp::SimilarTo: t(" SIMILAR TO "); break;
                    case LikeOp::RLike: t(" RLIKE "); break;
                    case LikeOp::Regexp: t(" REGEXP "); break;
                    case LikeOp::Glob: t(" GLOB "); break;
                }
                switch (l.quantifier) {
                    case LikeQuantifier::None: break;
                    case LikeQuantifier::Any: t("ANY "); break;
                    case LikeQuantifier::All: t("ALL "); break;
                    case LikeQuantifier::Some: t("SOME "); break;
                }
                n(l.pattern);
                if (l.escape) {
                    t(" ESCAPE ");
                    n(l.escape);
                }
                return;
            }
            case NodeKind::Exists:
                t("EXISTS (");
                n(static_cast<const Exists&>(node).query);
                t(")");
                return;
            case NodeKind::Subquery:
                t("(");
                n(static_cast<const Subquery&>(node).query);
                t(")");
                return;
            case NodeKind::Function: {
                const auto& f = static_cast<const Function&>(node);
                if (f.approximate) t("APPROXIMATE ");
                // A chained call, (x).UPPER(a), writes its first argument before the name.
                const std::size_t first = f.chained && !f.args.empty() ? 1 : 0;
                if (first == 1) {
                    n(f.args[0]);
                    t(".");
                }
                if (f.callee) {
                    n(f.callee);
                } else {
                    name(f.name);
                }
                if (f.parens) {
                    t("(");
                    if (f.quantifier == ArgQuantifier::Distinct) t("DISTINCT ");
                    if (f.quantifier == ArgQuantifier::All) t("ALL ");
                    if (f.placing) {
                        static constexpr std::string_view kWords[] = {"", " PLACING ", " FROM ", " FOR "};
                        for (std::size_t i = 0; i < f.args.size() && i < 4; ++i) {
                            t(kWords[i]);
                            n(f.args[i]);
                        }
                    } else if (f.json && !f.json->formats.empty()) {
                        std::size_t next_format = 0;
                        for (std::size_t i = 0; i < f.args.size(); ++i) {
                            if (i > 0) t(", ");
                            n(f.args[i]);
                            const NodeList<JsonArgFormat>& formats = f.json->formats;
                            if (next_format < formats.size() && formats[next_format].arg == i) {
                                json_format(formats[next_format].encoding);
                                ++next_format;
                            }
                        }
                    } else {
                        for (std::size_t i = first; i < f.args.size(); ++i) {
                            if (i > first) t(", ");
                            n(f.args[i]);
                        }
                    }
                    if (f.overflow == Overflow::Error) t(" ON OVERFLOW ERROR");
                    if (f.overflow == Overflow::Truncate) {
                        t(" ON OVERFLOW TRUNCATE");
                        if (f.overflow_filler) {
                            t(" ");
                            n(f.overflow_filler);
                        }
                        if (f.overflow_count == OverflowCount::With) t(" WITH COUNT");
                        if (f.overflow_count == OverflowCount::Without) t(" WITHOUT COUNT");
                    }
                    if (f.inner_nulls_first) null_treatment(f.inner_nulls);
                    if (f.having) {
                        t(f.having_bound == HavingBound::Max ? " HAVING MAX " : " HAVING MIN ");
                        n(f.having);
                    }
                    if (!f.order_by.empty()) {
                        t(" ");
                        order_by(f.order_by);
                    }
                    if (f.limit) {
                        t(" LIMIT ");
                        n(f.limit);
                    }
                    if (!f.inner_nulls_first) null_treatment(f.inner_nulls);
                    if (f.json) json_clauses(*f.json);
                    t(")");
                }
                if (f.from_end == FromEnd::First) t(" FROM FIRST");
                if (f.from_end == FromEnd::Last) t(" FROM LAST");
                null_treatment(f.nulls);
                if (f.has_within_group) {
                    t(" WITHIN GROUP (");
                    order_by(f.within_group);
                    t(")");
                }
                if (f.filter) {
                    t(" FILTER (WHERE ");
                    n(f.filter);
                    t(")");
                }
                if (f.over) {
                    t(" OVER ");
                    n(f.over);
                } else if (!f.over_name.empty()) {
                    t(" OVER ");
                    id(f.over_name);
                }
                return;
            }
            case NodeKind::Cast: {
                const auto& c = static_cast<const Cast&>(node);
                if (c.cast_kind == CastKind::DoubleColon || c.cast_kind == CastKind::TryDoubleColon) {
                    n(c.expr);
                    t(c.cast_kind == CastKind::DoubleColon ? "::" : "?::");
                    type(c.type);
                    return;
                }
                t(c.cast_kind == CastKind::Cast ? "CAST(" : c.cast_kind == CastKind::TryCast ? "TRY_CAST(" : "SAFE_CAST(");
                n(c.expr);
                t(" AS ");
                type(c.type);
                if (c.format) {
                    t(" FORMAT ");
                    n(c.format);
                }
                t(")");
                return;
            }
            case NodeKind::JsonKeyValue: {
                const auto& m = static_cast<const JsonKeyValue&>(node);
                if (m.key_keyword) t("KEY ");
                n(m.key);
                t(" VALUE ");
                n(m.value);
                return;
            }
            case NodeKind::Tuple:
                t("(");
                list(static_cast<const Tuple&>(node).items);
                t(")");
                return;
            case NodeKind::Wildcard:
                t("*");
                wildcard_options(static_cast<const Wildcard&>(node).options);
                return;
            case NodeKind::ObjectReference: {
                const auto& r = static_cast<const ObjectReference&>(node);
                id(r.keyword);
                t(" ");
                name(r.name);
                return;
            }
            case NodeKind::QualifiedWildcard:
                name(static_cast<const QualifiedWildcard&>(node).qualifier);
                t(".*");
                wildcard_options(static_cast<const QualifiedWildcard&>(node).options);
                return;
            case NodeKind::NamedArgument: {
                const auto& a = static_cast<const NamedArgument&>(node);
                id(a.name);
                t(a.op == ArgOperator::Assign   ? " := "
                  : a.op == ArgOperator::Equals ? " = "
                  : a.op == ArgOperator::Colon  ? ": "
                                                : " => ");
                n(a.value);
                return;
            }
            case NodeKind::Interval: {
                const auto& i = static_cast<const Interval&>(node);
                t("INTERVAL ");
                n(i.value);
                if (!i.leading_unit.empty()) {
                    t(" ");
                    id(i.leading_unit);
                    if (!i.leading_precision.empty()) {
                        t(" (");
                        t(i.leading_precision);
                        t(")");
                    }
                    if (!i.trailing_unit.empty()) {
                        t(" TO ");
                        id(i.trailing_unit);
                        if (!i.trailing_precision.empty()) {
                            t(" (");
                            t(i.trailing_precision);
                            t(")");
                        }
                    }
                }
                for (const IntervalPart& part : i.more_parts) {
                    t(" ");
                    n(part.value);
                    t(" ");
                    id(part.unit);
                }
                return;
            }
            case NodeKind::TypedString: {
                const auto& s = static_cast<const TypedString&>(node);
                type(s.type);
                t(" ");
                n(s.value);
                return;
            }
            case NodeKind::Extract: {
                const auto& e = static_cast<const Extract&>(node);
                t(e.date_part ? "DATE_PART(" : "EXTRACT(");
                id(e.field);
                if (!e.field_argument.empty()) {
                    t("(");
                    id(e.field_argument);
                    t(")");
                }
                t(e.comma ? ", " : " FROM ");
                n(e.expr);
                t(")");
                return;
            }
            case NodeKind::Substring: {
                const auto& s = static_cast<const Substring&>(node);
                id(s.name);
                t("(");
                n(s.expr);
                if (s.from) {
                    t(" FROM ");
                    n(s.from);
                }
                if (s.length) {
                    t(" FOR ");
                    n(s.length);
                }
                t(")");
                return;
            }
            case NodeKind::Position: {
                const auto& p = static_cast<const Position&>(node);
                t("POSITION(");
                n(p.needle);
                t(" IN ");
                n(p.haystack);
                t(")");
                return;
            }
            case NodeKind::Trim: {
                const auto& tr = static_cast<const Trim&>(node);
                t("TRIM(");
                switch (tr.where) {
                    case TrimWhere::None: break;
                    case TrimWhere::Both: t("BOTH "); break;
                    case TrimWhere::Leading: t("LEADING "); break;
                    case TrimWhere::Trailing: t("TRAILING "); break;
                }
                if (tr.chars) {
                    n(tr.chars);
                    t(" ");
                }
                if (!tr.no_from) t("FROM ");
                n(tr.expr);
                t(")");
                return;
            }
            case NodeKind::AtTimeZone: {
                const auto& a = static_cast<const AtTimeZone&>(node);
                n(a.expr);
                if (a.local) {
                    t(" AT LOCAL");
                } else {
                    t(" AT TIME ZONE ");
                    n(a.zone);
                }
                return;
            }
            case NodeKind::Collate: {
                const auto& c = static_cast<const Collate&>(node);
                n(c.expr);
                t(" COLLATE ");
                if (c.collation_string) {
                    n(c.collation_string);
                } else {
                    name(c.collation);
                }
                return;
            }
            case NodeKind::Array: {
                const auto& a = static_cast<const Array&>(node);
                if (a.query) {
                    t("ARRAY(");
                    n(a.query);
                    t(")");
                    return;
                }
                if (a.keyword) t("ARRAY");
                if (a.element_type) {
                    t("<");
                    type(a.element_type);
                    t(">");
                }
                t("[");
                list(a.elements);
                t("]");
                return;
            }
            case NodeKind::Subscript: {
                const auto& s = static_cast<const Subscript&>(node);
                n(s.expr);
                t("[");
                if (s.index) n(s.index);
                if (s.slice) {
                    t(":");
                    if (s.upper) n(s.upper);
                    if (s.has_stride) {
                        t(":");
                        if (s.stride) n(s.stride);
                    }
                }
                t("]");
                return;
            }
            case NodeKind::FieldAccess: {
                const auto& f = static_cast<const FieldAccess&>(node);
                n(f.expr);
                // "1 .x": written together, the dot would join the number.
                const Literal* number = f.expr->as<Literal>();
                t(number && number->literal_kind == LiteralKind::Number ? " ." : ".");
                id(f.field);
                return;
            }
            case NodeKind::Struct: {
                const auto& s = static_cast<const Struct&>(node);
                if (s.style == StructStyle::Braces) {
                    t("{");
                    if (s.star) n(s.star);
                    for (std::size_t i = 0; i < s.fields.size(); ++i) {
                        if (i > 0) t(", ");
                        id(s.fields[i].name);
                        t(": ");
                        n(s.fields[i].value);
                    }
                    t("}");
                    return;
                }
                if (s.type) {
                    type(s.type);
                } else {
                    t("STRUCT");
                }
                t("(");
                for (std::size_t i = 0; i < s.fields.size(); ++i) {
                    if (i > 0) t(", ");
                    n(s.fields[i].value);
                    if (!s.fields[i].name.empty()) {
                        t(" AS ");
                        id(s.fields[i].name);
                    }
                }
                t(")");
                return;
            }
            case NodeKind::Map: {
                const auto& m = static_cast<const Map&>(node);
                t("MAP {");
                for (std::size_t i = 0; i < m.entries.size(); ++i) {
                    if (i > 0) t(", ");
                    n(m.entries[i].key);
                    t(": ");
                    n(m.entries[i].value);
                }
                t("}");
                return;
            }
            case NodeKind::ListComprehension: {
                const auto& l = static_cast<const ListComprehension&>(node);
                t("[");
                n(l.expr);
                t(" FOR ");
                idents(l.vars);
                t(" IN ");
                n(l.source);
                if (l.condition) {
                    t(" IF ");
                    n(l.condition);
                }
                t("]");
                return;
            }
            case NodeKind::Lambda: {
                const auto& l = static_cast<const Lambda&>(node);
                if (l.parens) t("(");
                idents(l.params);
                if (l.parens) t(")");
                t(" -> ");
                n(l.body);
                return;
            }
            case NodeKind::JsonPath: {
                const auto& p = static_cast<const JsonPath&>(node);
                n(p.expr);
                for (const PathStep& step : p.steps) {
                    if (step.kind == PathStepKind::Wildcard) {
                        t(step.colon ? ":[*]" : "[*]");
                    } else if (step.kind == PathStepKind::Index) {
                        t(step.colon ? ":[" : "[");
                        n(step.index);
                        t("]");
                    } else {
                        t(step.colon ? ":" : ".");
                        id(step.key);
                    }
                }
                return;
            }
            case NodeKind::Quantified: {
                const auto& q = static_cast<const Quantified&>(node);
                t(q.quantifier == Quantifier::Any ? "ANY (" : q.quantifier == Quantifier::All ? "ALL (" : "SOME (");
                if (q.query) {
                    n(q.query);
                } else {
                    n(q.expr);
                }
                t(")");
                return;
            }
            case NodeKind::GroupingSets:
                t("GROUPING SETS (");
                list(static_cast<const GroupingSets&>(node).items);
                t(")");
                return;
            case NodeKind::Rollup:
                t("ROLLUP (");
                list(static_cast<const Rollup&>(node).items);
                t(")");
                return;
            case NodeKind::Cube:
                t("CUBE (");
                list(static_cast<const Cube&>(node).items);
                t(")");
                return;
        }
    }

    std::string& out_;
    std::vector<Item> stack_;
    std::vector<Item> pending_;
};

}  // namespace

void render_ident_to(const Ident& ident, std::string& out) {
    switch (ident.quote) {
        case QuoteStyle::None:
            out += ident.value;
            return;
        case QuoteStyle::Double:
            quote_to(ident.value, '"', '"', out);
            return;
        case QuoteStyle::Backtick:
            quote_to(ident.value, '`', '`', out);
            return;
        case QuoteStyle::Single:
            // Kept as written (escapes included), so only the quotes are added.
            out += '\'';
            out += ident.value;
            out += '\'';
            return;
    }
}

std::string render_ident(const Ident& ident) {
    std::string out;
    render_ident_to(ident, out);
    return out;
}

std::string render_name(ObjectName name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i > 0) out += '.';
        render_ident_to(name[i], out);
    }
    return out;
}

std::string render_data_type(const DataType& type) {
    std::string out;
    data_type_to(type, out);
    return out;
}

std::string render_pattern(const PatternTerm& term) {
    std::string out;
    pattern_to(term, out);
    return out;
}

void render_to(const Node& node, std::string& out) { Renderer(out).run(node); }

std::string render(const Node& node) {
    std::string out;
    render_to(node, out);
    return out;
}

}  // namespace vesk::sql
