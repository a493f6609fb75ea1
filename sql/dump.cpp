#include "sql/dump.hpp"

#include <utility>
#include <vector>

#include "sql/dump_internal.hpp"
#include "sql/walk.hpp"

namespace vesk::sql {

void Describer::describe(const Node& node) {
    switch (node.kind) {
        case NodeKind::Statement:
            return describe(static_cast<const Statement&>(node));
        case NodeKind::Query:
            return describe(static_cast<const Query&>(node));
        case NodeKind::PipeOperator:
            return describe(static_cast<const PipeOperator&>(node));
        case NodeKind::InlineFunction:
            return describe(static_cast<const InlineFunction&>(node));
        case NodeKind::Cte:
            return describe(static_cast<const Cte&>(node));
        case NodeKind::Select:
            return describe(static_cast<const Select&>(node));
        case NodeKind::SetOperation:
            return describe(static_cast<const SetOperation&>(node));
        case NodeKind::Values:
            return describe(static_cast<const Values&>(node));
        case NodeKind::PivotStatement:
            return describe(static_cast<const PivotStatement&>(node));
        case NodeKind::UnpivotStatement:
            return describe(static_cast<const UnpivotStatement&>(node));
        case NodeKind::SelectItem:
            return describe(static_cast<const SelectItem&>(node));
        case NodeKind::Join:
            return describe(static_cast<const Join&>(node));
        case NodeKind::OrderByItem:
            return describe(static_cast<const OrderByItem&>(node));
        case NodeKind::NamedWindow:
            return describe(static_cast<const NamedWindow&>(node));
        case NodeKind::WindowSpec:
            return describe(static_cast<const WindowSpec&>(node));
        case NodeKind::LateralView:
            return describe(static_cast<const LateralView&>(node));
        case NodeKind::TableRelation:
            return describe(static_cast<const TableRelation&>(node));
        case NodeKind::DerivedRelation:
            return describe(static_cast<const DerivedRelation&>(node));
        case NodeKind::NestedJoinRelation:
            return describe(static_cast<const NestedJoinRelation&>(node));
        case NodeKind::UnnestRelation:
            return describe(static_cast<const UnnestRelation&>(node));
        case NodeKind::FunctionRelation:
            return describe(static_cast<const FunctionRelation&>(node));
        case NodeKind::ValuesRelation:
            return describe(static_cast<const ValuesRelation&>(node));
        case NodeKind::PivotRelation:
            return describe(static_cast<const PivotRelation&>(node));
        case NodeKind::UnpivotRelation:
            return describe(static_cast<const UnpivotRelation&>(node));
        case NodeKind::PathRelation:
            return describe(static_cast<const PathRelation&>(node));
        case NodeKind::ArrayJoinRelation:
            return describe(static_cast<const ArrayJoinRelation&>(node));
        case NodeKind::MatchRecognizeRelation:
            return describe(static_cast<const MatchRecognizeRelation&>(node));
        case NodeKind::Identifier:
            return describe(static_cast<const Identifier&>(node));
        case NodeKind::CompoundIdentifier:
            return describe(static_cast<const CompoundIdentifier&>(node));
        case NodeKind::Literal:
            return describe(static_cast<const Literal&>(node));
        case NodeKind::PositionalColumn:
            return describe(static_cast<const PositionalColumn&>(node));
        case NodeKind::Unary:
            return describe(static_cast<const Unary&>(node));
        case NodeKind::Binary:
            return describe(static_cast<const Binary&>(node));
        case NodeKind::Case:
            return describe(static_cast<const Case&>(node));
        case NodeKind::IsCheck:
            return describe(static_cast<const IsCheck&>(node));
        case NodeKind::IsDistinctFrom:
            return describe(static_cast<const IsDistinctFrom&>(node));
        case NodeKind::InList:
            return describe(static_cast<const InList&>(node));
        case NodeKind::InSubquery:
            return describe(static_cast<const InSubquery&>(node));
        case NodeKind::InUnnest:
            return describe(static_cast<const InUnnest&>(node));
        case NodeKind::InValue:
            return describe(static_cast<const InValue&>(node));
        case NodeKind::Between:
            return describe(static_cast<const Between&>(node));
        case NodeKind::Like:
            return describe(static_cast<const Like&>(node));
        case NodeKind::Function:
            return describe(static_cast<const Function&>(node));
        case NodeKind::Cast:
            return describe(static_cast<const Cast&>(node));
        case NodeKind::JsonKeyValue:
            return describe(static_cast<const JsonKeyValue&>(node));
        case NodeKind::CustomOperator:
            return describe(static_cast<const CustomOperator&>(node));
        case NodeKind::Tuple:
            return describe(static_cast<const Tuple&>(node));
        case NodeKind::Wildcard:
            return describe(static_cast<const Wildcard&>(node));
        case NodeKind::ObjectReference:
            return describe(static_cast<const ObjectReference&>(node));
        case NodeKind::DatePart:
            return describe(static_cast<const DatePart&>(node));
        case NodeKind::QualifiedWildcard:
            return describe(static_cast<const QualifiedWildcard&>(node));
        case NodeKind::NamedArgument:
            return describe(static_cast<const NamedArgument&>(node));
        case NodeKind::Interval:
            return describe(static_cast<const Interval&>(node));
        case NodeKind::TypedString:
            return describe(static_cast<const TypedString&>(node));
        case NodeKind::Extract:
            return describe(static_cast<const Extract&>(node));
        case NodeKind::Substring:
            return describe(static_cast<const Substring&>(node));
        case NodeKind::Trim:
            return describe(static_cast<const Trim&>(node));
        case NodeKind::AtTimeZone:
            return describe(static_cast<const AtTimeZone&>(node));
        case NodeKind::Collate:
            return describe(static_cast<const Collate&>(node));
        case NodeKind::Array:
            return describe(static_cast<const Array&>(node));
        case NodeKind::Subscript:
            return describe(static_cast<const Subscript&>(node));
        case NodeKind::FieldAccess:
            return describe(static_cast<const FieldAccess&>(node));
        case NodeKind::Struct:
            return describe(static_cast<const Struct&>(node));
        case NodeKind::Map:
            return describe(static_cast<const Map&>(node));
        case NodeKind::ListComprehension:
            return describe(static_cast<const ListComprehension&>(node));
        case NodeKind::Lambda:
            return describe(static_cast<const Lambda&>(node));
        case NodeKind::JsonPath:
            return describe(static_cast<const JsonPath&>(node));
        case NodeKind::Quantified:
            return describe(static_cast<const Quantified&>(node));
        // Nothing but the kind and the children.
        case NodeKind::ParenQuery:
        case NodeKind::FromItem:
        case NodeKind::Nested:
        case NodeKind::Exists:
        case NodeKind::Subquery:
        case NodeKind::Position:
        case NodeKind::GroupingSets:
        case NodeKind::Rollup:
        case NodeKind::Cube:
            return;
    }
}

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

bool same_dump(const Node& a, const Node& b) {
    std::string said_a;
    std::string said_b;
    Describer describe_a(said_a);
    Describer describe_b(said_b);
    // Both walks in step: the pairs still to compare, the next one last.
    std::vector<std::pair<const Node*, const Node*>> stack{{&a, &b}};
    std::vector<const Node*> children_a;
    std::vector<const Node*> children_b;
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        if (x->kind != y->kind) return false;
        said_a.clear();
        said_b.clear();
        describe_a.describe(*x);
        describe_b.describe(*y);
        if (said_a != said_b) return false;
        children_a.clear();
        children_b.clear();
        append_children(*x, children_a);
        append_children(*y, children_b);
        if (children_a.size() != children_b.size()) return false;
        for (std::size_t i = children_a.size(); i > 0; --i) stack.emplace_back(children_a[i - 1], children_b[i - 1]);
    }
    return true;
}

}  // namespace vesk::sql
