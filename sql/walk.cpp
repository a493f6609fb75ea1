#include "sql/walk.hpp"

namespace vesk::sql {
namespace {

struct Out {
    std::vector<const Node*>& v;
    void operator()(const Node* n) const {
        if (n != nullptr) v.push_back(n);
    }
    template <typename T>
    void all(NodeList<const T*> list) const {
        for (const T* n : list) v.push_back(n);
    }
};

void limit_children(const LimitClause& limit, const Out& add) {
    if (limit.offset_first || limit.limit_comma) {
        add(limit.offset);
        add(limit.limit);
    } else {
        add(limit.limit);
        add(limit.offset);
    }
    if (limit.fetch) add(limit.fetch->quantity);
}

void sample_children(const TableSample* sample, const Out& add) {
    if (!sample) return;
    add.all(sample->args);
    add(sample->seed);
}

void connect_by_children(const ConnectBy& connect, const Out& add) {
    if (connect.start_first) add(connect.start_with);
    add.all(connect.conditions);
    if (!connect.start_first) add(connect.start_with);
}

void wildcard_option_children(const WildcardOptions* options, const Out& add) {
    if (!options) return;
    add(options->ilike);
    for (const ReplaceItem& r : options->replace) add(r.expr);
}

}  // namespace

void append_children(const Node& node, std::vector<const Node*>& out) {
    Out add{out};
    switch (node.kind) {
        case NodeKind::Statement:
            add(static_cast<const Statement&>(node).query);
            return;
        case NodeKind::Query: {
            const auto& q = static_cast<const Query&>(node);
            if (q.with) {
                add.all(q.with->functions);
                add.all(q.with->ctes);
            }
            add(q.body);
            add.all(q.order_by);
            add.all(q.cluster_by);
            add.all(q.distribute_by);
            add.all(q.sort_by);
            if (!q.sample_after_limit) sample_children(q.sample, add);
            if (q.limit) limit_children(*q.limit, add);
            if (q.sample_after_limit) sample_children(q.sample, add);
            add.all(q.pipes);
            return;
        }
        case NodeKind::PipeOperator: {
            const auto& p = static_cast<const PipeOperator&>(node);
            add.all(p.items);
            for (const PipeAssignment& a : p.assignments) add(a.value);
            add(p.condition);
            add(p.limit);
            add(p.offset);
            for (const PipeItem& item : p.aggregates) add(item.item);
            for (const PipeItem& item : p.groups) add(item.item);
            add.all(p.order_by);
            add.all(p.queries);
            add(p.join);
            add(p.call);
            sample_children(p.sample, add);
            add(p.relation);
            return;
        }
        case NodeKind::Cte: {
            const auto& c = static_cast<const Cte&>(node);
            add(c.query);
            if (c.cycle) {
                add(c.cycle->mark_value);
                add(c.cycle->mark_default);
            }
            return;
        }
        case NodeKind::InlineFunction:
            add(static_cast<const InlineFunction&>(node).body);
            return;
        case NodeKind::Select: {
            const auto& s = static_cast<const Select&>(node);
            if (s.from_first) add.all(s.from);
            add.all(s.distinct_on);
            if (s.top) add(s.top->quantity);
            add.all(s.projection);
            add(s.transform_script);
            if (!s.from_first) add.all(s.from);
            add.all(s.lateral_views);
            if (s.connect_by && s.connect_by_before_where) connect_by_children(*s.connect_by, add);
            add(s.where);
            if (s.connect_by && !s.connect_by_before_where) connect_by_children(*s.connect_by, add);
            add.all(s.group_by.exprs);
            add(s.group_by.grouping_sets);
            add(s.having);
            if (s.qualify_before_window) {
                add(s.qualify);
                add.all(s.windows);
            } else {
                add.all(s.windows);
                add(s.qualify);
            }
            return;
        }
        case NodeKind::ParenQuery:
            add(static_cast<const ParenQuery&>(node).query);
            return;
        case NodeKind::SetOperation: {
            const auto& s = static_cast<const SetOperation&>(node);
            add(s.left);
            add(s.right);
            return;
        }
        case NodeKind::Values:
            for (const auto& row : static_cast<const Values&>(node).rows) add.all(row);
            return;
        case NodeKind::PivotStatement: {
            const auto& p = static_cast<const PivotStatement&>(node);
            add(p.source);
            for (const PivotOn& on : p.on) {
                add(on.expr);
                for (const PivotValue& v : on.values) add(v.expr);
            }
            for (const PivotValue& v : p.using_values) add(v.expr);
            add.all(p.group_by);
            return;
        }
        case NodeKind::UnpivotStatement: {
            const auto& u = static_cast<const UnpivotStatement&>(node);
            add(u.source);
            for (const PivotValue& v : u.on) add(v.expr);
            return;
        }
        case NodeKind::SelectItem: {
            const auto& item = static_cast<const SelectItem&>(node);
            add(item.expr);
            add(item.base);
            wildcard_option_children(item.options, add);
            return;
        }
        case NodeKind::FromItem: {
            const auto& item = static_cast<const FromItem&>(node);
            add(item.relation);
            add.all(item.joins);
            return;
        }
        case NodeKind::Join: {
            const auto& join = static_cast<const Join&>(node);
            add(join.relation);
            add(join.match_condition);
            add(join.on);
            return;
        }
        case NodeKind::OrderByItem:
            add(static_cast<const OrderByItem&>(node).expr);
            return;
        case NodeKind::NamedWindow:
            add(static_cast<const NamedWindow&>(node).spec);
            return;
        case NodeKind::WindowSpec: {
            const auto& spec = static_cast<const WindowSpec&>(node);
            add.all(spec.partition_by);
            add.all(spec.order_by);
            if (spec.frame) {
                add(spec.frame->start.offset);
                if (spec.frame->between) add(spec.frame->end.offset);
            }
            return;
        }
        case NodeKind::LateralView:
            add(static_cast<const LateralView&>(node).call);
            return;
        case NodeKind::TableRelation: {
            const auto& t = static_cast<const TableRelation&>(node);
            add.all(t.args);
            add(t.changes);
            if (t.time_travel) add(t.time_travel->expr);
            add(t.changes_end);
            sample_children(t.sample, add);
            add.all(t.hints);
            return;
        }
        case NodeKind::DerivedRelation: {
            const auto& d = static_cast<const DerivedRelation&>(node);
            add(d.query);
            sample_children(d.sample, add);
            return;
        }
        case NodeKind::NestedJoinRelation:
            add(static_cast<const NestedJoinRelation&>(node).inner);
            return;
        case NodeKind::UnnestRelation:
            add.all(static_cast<const UnnestRelation&>(node).exprs);
            return;
        case NodeKind::FunctionRelation:
            add(static_cast<const FunctionRelation&>(node).call);
            sample_children(static_cast<const FunctionRelation&>(node).sample, add);
            return;
        case NodeKind::ValuesRelation:
            add(static_cast<const ValuesRelation&>(node).values);
            return;
        case NodeKind::PivotRelation: {
            const auto& p = static_cast<const PivotRelation&>(node);
            add(p.source);
            for (const PivotValue& v : p.aggregates) add(v.expr);
            add.all(p.for_columns);
            add.all(p.any_order_by);
            add(p.values_query);
            for (const PivotValue& v : p.values) add(v.expr);
            for (const PivotOn& on : p.more_for) {
                add(on.expr);
                for (const PivotValue& v : on.values) add(v.expr);
            }
            add(p.default_on_null);
            add.all(p.group_by);
            return;
        }
        case NodeKind::UnpivotRelation: {
            const auto& u = static_cast<const UnpivotRelation&>(node);
            add(u.source);
            for (const PivotValue& v : u.columns) add(v.expr);
            return;
        }
        case NodeKind::MatchRecognizeRelation: {
            const auto& m = static_cast<const MatchRecognizeRelation&>(node);
            add(m.source);
            add.all(m.partition_by);
            add.all(m.order_by);
            for (const Measure& measure : m.measures) add(measure.expr);
            for (const SymbolDefinition& d : m.definitions) add(d.condition);
            return;
        }
        case NodeKind::PathRelation:
            add(static_cast<const PathRelation&>(node).path);
            return;
        case NodeKind::ArrayJoinRelation:
            for (const ArrayJoinItem& item : static_cast<const ArrayJoinRelation&>(node).items) add(item.expr);
            return;
        case NodeKind::Identifier:
        case NodeKind::CompoundIdentifier:
        case NodeKind::Literal:
        case NodeKind::PositionalColumn:
        case NodeKind::ObjectReference:
        case NodeKind::TypedString:
        case NodeKind::DatePart:
            return;
        case NodeKind::QualifiedWildcard:
            add(static_cast<const QualifiedWildcard&>(node).base);
            wildcard_option_children(static_cast<const QualifiedWildcard&>(node).options, add);
            return;
        case NodeKind::Nested:
            add(static_cast<const Nested&>(node).inner);
            return;
        case NodeKind::Unary:
            add(static_cast<const Unary&>(node).operand);
            return;
        case NodeKind::Binary: {
            const auto& b = static_cast<const Binary&>(node);
            add(b.left);
            add(b.right);
            return;
        }
        case NodeKind::Case: {
            const auto& c = static_cast<const Case&>(node);
            add(c.operand);
            for (const WhenClause& w : c.whens) {
                add(w.condition);
                add(w.result);
            }
            add(c.else_result);
            return;
        }
        case NodeKind::IsCheck:
            add(static_cast<const IsCheck&>(node).expr);
            return;
        case NodeKind::IsDistinctFrom: {
            const auto& d = static_cast<const IsDistinctFrom&>(node);
            add(d.left);
            add(d.right);
            return;
        }
        case NodeKind::InList: {
            const auto& in = static_cast<const InList&>(node);
            add(in.expr);
            add.all(in.list);
            return;
        }
        case NodeKind::InSubquery: {
            const auto& in = static_cast<const InSubquery&>(node);
            add(in.expr);
            add(in.query);
            return;
        }
        case NodeKind::InUnnest: {
            const auto& in = static_cast<const InUnnest&>(node);
            add(in.expr);
            add(in.array);
            return;
        }
        case NodeKind::InValue: {
            const auto& in = static_cast<const InValue&>(node);
            add(in.expr);
            add(in.value);
            return;
        }
        case NodeKind::Between: {
            const auto& b = static_cast<const Between&>(node);
            add(b.expr);
            add(b.low);
            add(b.high);
            return;
        }
        case NodeKind::Like: {
            const auto& l = static_cast<const Like&>(node);
            add(l.expr);
            add(l.pattern);
            add(l.escape);
            return;
        }
        case NodeKind::Exists:
            add(static_cast<const Exists&>(node).query);
            return;
        case NodeKind::Subquery:
            add(static_cast<const Subquery&>(node).query);
            return;
        case NodeKind::Function: {
            const auto& f = static_cast<const Function&>(node);
            add(f.callee);
            add.all(f.args);
            add(f.overflow_filler);
            add(f.having);
            add.all(f.order_by);
            add(f.limit);
            if (f.json) {
                for (const JsonPassing& item : f.json->passing) add(item.value);
                const JsonBehavior* first = f.json->error_first ? &f.json->on_error : &f.json->on_empty;
                const JsonBehavior* second = f.json->error_first ? &f.json->on_empty : &f.json->on_error;
                add(first->default_value);
                add(second->default_value);
            }
            add.all(f.within_group);
            add(f.filter);
            add(f.over);
            return;
        }
        case NodeKind::Cast: {
            const auto& c = static_cast<const Cast&>(node);
            add(c.expr);
            add(c.format);
            return;
        }
        case NodeKind::Wildcard:
            wildcard_option_children(static_cast<const Wildcard&>(node).options, add);
            return;
        case NodeKind::Tuple:
            add.all(static_cast<const Tuple&>(node).items);
            return;
        case NodeKind::NamedArgument:
            add(static_cast<const NamedArgument&>(node).value);
            return;
        case NodeKind::CustomOperator: {
            const auto& o = static_cast<const CustomOperator&>(node);
            add(o.left);
            add(o.right);
            return;
        }
        case NodeKind::JsonKeyValue: {
            const auto& m = static_cast<const JsonKeyValue&>(node);
            add(m.key);
            add(m.value);
            return;
        }
        case NodeKind::Interval: {
            const auto& i = static_cast<const Interval&>(node);
            add(i.value);
            for (const IntervalPart& part : i.more_parts) add(part.value);
            return;
        }
        case NodeKind::Extract:
            add(static_cast<const Extract&>(node).expr);
            return;
        case NodeKind::Substring: {
            const auto& s = static_cast<const Substring&>(node);
            add(s.expr);
            if (s.for_first) {
                add(s.length);
                add(s.from);
            } else {
                add(s.from);
                add(s.length);
            }
            return;
        }
        case NodeKind::Position: {
            const auto& p = static_cast<const Position&>(node);
            add(p.needle);
            add(p.haystack);
            return;
        }
        case NodeKind::Trim: {
            const auto& t = static_cast<const Trim&>(node);
            add(t.chars);
            add(t.expr);
            return;
        }
        case NodeKind::AtTimeZone: {
            const auto& a = static_cast<const AtTimeZone&>(node);
            add(a.expr);
            add(a.zone);
            return;
        }
        case NodeKind::Collate:
            add(static_cast<const Collate&>(node).expr);
            return;
        case NodeKind::Array: {
            const auto& a = static_cast<const Array&>(node);
            add.all(a.elements);
            add(a.query);
            return;
        }
        case NodeKind::Subscript: {
            const auto& s = static_cast<const Subscript&>(node);
            add(s.expr);
            add(s.index);
            add(s.upper);
            add(s.stride);
            return;
        }
        case NodeKind::FieldAccess:
            add(static_cast<const FieldAccess&>(node).expr);
            return;
        case NodeKind::Struct:
            add(static_cast<const Struct&>(node).star);
            for (const StructField& f : static_cast<const Struct&>(node).fields) add(f.value);
            return;
        case NodeKind::Map:
            for (const MapEntry& e : static_cast<const Map&>(node).entries) {
                add(e.key);
                add(e.value);
            }
            return;
        case NodeKind::ListComprehension: {
            const auto& l = static_cast<const ListComprehension&>(node);
            add(l.expr);
            add(l.source);
            add(l.condition);
            return;
        }
        case NodeKind::Lambda:
            add(static_cast<const Lambda&>(node).body);
            return;
        case NodeKind::JsonPath: {
            const auto& p = static_cast<const JsonPath&>(node);
            add(p.expr);
            for (const PathStep& step : p.steps) add(step.index);
            return;
        }
        case NodeKind::Quantified: {
            const auto& q = static_cast<const Quantified&>(node);
            add(q.query);
            add(q.expr);
            return;
        }
        case NodeKind::GroupingSets:
            add.all(static_cast<const GroupingSets&>(node).items);
            return;
        case NodeKind::Rollup:
            add.all(static_cast<const Rollup&>(node).items);
            return;
        case NodeKind::Cube:
            add.all(static_cast<const Cube&>(node).items);
            return;
    }
}

}  // namespace vesk::sql
