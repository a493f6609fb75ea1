#pragma once
// The renderer class, private to the files that implement it: render.cpp (the entry
// points, the output loop, the dispatch by node kind, identifiers),
// render_statements.cpp (statements, queries, SELECT, pipe operators, windows),
// render_relations.cpp (FROM, joins, relations, MATCH_RECOGNIZE and its row pattern),
// render_expressions.cpp and render_types.cpp. Callers include sql/render.hpp.
//
// A node expands into pieces: text, identifiers, types, patterns and child nodes
// still to expand. The output loop writes them in order from an explicit stack, so
// no node's rendering recurses into its children.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sql/render.hpp"

namespace vesk::sql {

void data_type_to(const DataType& type, std::string& out);   // render_types.cpp
void pattern_to(const PatternTerm& term, std::string& out);  // render_relations.cpp

class Renderer {
public:
    explicit Renderer(std::string& out) : out_(out) {}

    // Writes `root` and everything below it to the output.
    void run(const Node& root);

private:
    // One piece of output: literal text, a node still to expand, an identifier, a type
    // or a row pattern.
    struct Item {
        enum Kind : std::uint8_t { Text, NodeRef, IdentRef, TypeRef, PatternRef };
        Kind kind;
        const void* ptr;
        std::string_view text;
    };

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

    // Clauses that several nodes share, each defined with its grammar area.
    void set_quantifier(SetQuantifier quantifier);
    void set_side(SetSide side);
    void set_matching(bool corresponding, bool strict, NodeList<Ident> columns);
    void frame_bound(const FrameBound& b);
    void wildcard_options(const WildcardOptions* o);
    void select_tail(const Select& s);  // the clauses after FROM
    void connect_by(const ConnectBy& c);
    void alias(const TableAlias* a);
    void sample(const TableSample* s);
    void pivot_values(NodeList<PivotValue> values);
    void json_format(const Ident& encoding);
    void json_behavior(const JsonBehavior& b, std::string_view on);
    void json_clauses(const JsonClauses& c);
    void null_treatment(NullTreatment nulls);

    // Appends a node's pieces to pending_, by its kind.
    void expand(const Node& node);

    // render_statements.cpp
    void expand(const Statement&);
    void expand(const Query&);
    void expand(const PipeOperator&);
    void expand(const InlineFunction&);
    void expand(const Cte&);
    void expand(const Select&);
    void expand(const ParenQuery&);
    void expand(const SetOperation&);
    void expand(const Values&);
    void expand(const PivotStatement&);
    void expand(const UnpivotStatement&);
    void expand(const SelectItem&);
    void expand(const OrderByItem&);
    void expand(const NamedWindow&);
    void expand(const WindowSpec&);
    void expand(const LateralView&);
    // render_relations.cpp
    void expand(const FromItem&);
    void expand(const Join&);
    void expand(const TableRelation&);
    void expand(const DerivedRelation&);
    void expand(const NestedJoinRelation&);
    void expand(const UnnestRelation&);
    void expand(const FunctionRelation&);
    void expand(const ValuesRelation&);
    void expand(const PivotRelation&);
    void expand(const UnpivotRelation&);
    void expand(const PathRelation&);
    void expand(const ArrayJoinRelation&);
    void expand(const MatchRecognizeRelation&);
    // render_expressions.cpp
    void expand(const Identifier&);
    void expand(const CompoundIdentifier&);
    void expand(const Nested&);
    void expand(const Literal&);
    void expand(const PositionalColumn&);
    void expand(const Unary&);
    void expand(const Binary&);
    void expand(const Case&);
    void expand(const IsCheck&);
    void expand(const IsDistinctFrom&);
    void expand(const InList&);
    void expand(const InSubquery&);
    void expand(const InUnnest&);
    void expand(const InValue&);
    void expand(const Between&);
    void expand(const Like&);
    void expand(const Exists&);
    void expand(const Subquery&);
    void expand(const Function&);
    void expand(const Cast&);
    void expand(const JsonKeyValue&);
    void expand(const CustomOperator&);
    void expand(const Tuple&);
    void expand(const Wildcard&);
    void expand(const ObjectReference&);
    void expand(const DatePart&);
    void expand(const QualifiedWildcard&);
    void expand(const NamedArgument&);
    void expand(const Interval&);
    void expand(const TypedString&);
    void expand(const Extract&);
    void expand(const Substring&);
    void expand(const Position&);
    void expand(const Trim&);
    void expand(const AtTimeZone&);
    void expand(const Collate&);
    void expand(const Array&);
    void expand(const Subscript&);
    void expand(const FieldAccess&);
    void expand(const Struct&);
    void expand(const Map&);
    void expand(const ListComprehension&);
    void expand(const Lambda&);
    void expand(const JsonPath&);
    void expand(const Quantified&);
    void expand(const GroupingSets&);
    void expand(const Rollup&);
    void expand(const Cube&);

    std::string& out_;
    std::vector<Item> stack_;
    std::vector<Item> pending_;
};

}  // namespace vesk::sql
