#pragma once
// The describer class, private to the files that implement it: dump.cpp (the entry
// point, the walk, the dispatch by node kind), dump_statements.cpp (statements,
// queries, SELECT, pipe operators, windows), dump_relations.cpp (joins, relations,
// MATCH_RECOGNIZE) and dump_expressions.cpp. Callers include sql/dump.hpp.
//
// The describer writes one node's attributes after its kind: words for flags and
// keywords, key=value for names, counts, types and text. The walk in dump() opens and
// closes the node and visits its children, so no description recurses.

#include <string>
#include <string_view>

#include "sql/dump.hpp"
#include "sql/render.hpp"

namespace vesk::sql {

class Describer {
public:
    explicit Describer(std::string& out) : out_(out) {}

    // Appends the attributes of `node` to the output, by its kind.
    void describe(const Node& node);

private:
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

    // Attributes that several node kinds share, each defined with its grammar area.
    void set_operation(SetOperator op, SetQuantifier quantifier);
    void set_matching(SetSide side, bool corresponding, bool strict, NodeList<Ident> columns);
    void renames(std::string_view prefix, NodeList<RenameItem> items);  // prefix, then from:to,...
    void wildcard_options(const WildcardOptions* o);
    void frame_bound(std::string_view key, const FrameBound& b);
    void alias(const TableAlias* a);
    void sample(const TableSample* s);
    void json(const JsonClauses& c);

    // Clauses of the larger nodes, in dump_statements.cpp.
    void sort_order(SortOrder order, NullsOrder nulls);
    void limit(const LimitClause& l);
    void locking(const LockingClause& c);
    void top(const Top& t);
    void into(const Into& i);
    void connect_by(const ConnectBy& c, bool before_where);
    void group_by(const GroupBy& g);
    void pipe_items(std::string_view key, NodeList<PipeItem> items);

    // dump_statements.cpp
    void describe(const Statement&);
    void describe(const Query&);
    void describe(const PipeOperator&);
    void describe(const InlineFunction&);
    void describe(const Cte&);
    void describe(const Select&);
    void describe(const SetOperation&);
    void describe(const Values&);
    void describe(const PivotStatement&);
    void describe(const UnpivotStatement&);
    void describe(const SelectItem&);
    void describe(const OrderByItem&);
    void describe(const NamedWindow&);
    void describe(const WindowSpec&);
    void describe(const LateralView&);
    // dump_relations.cpp
    void describe(const Join&);
    void describe(const TableRelation&);
    void describe(const DerivedRelation&);
    void describe(const NestedJoinRelation&);
    void describe(const UnnestRelation&);
    void describe(const FunctionRelation&);
    void describe(const ValuesRelation&);
    void describe(const PivotRelation&);
    void describe(const UnpivotRelation&);
    void describe(const PathRelation&);
    void describe(const ArrayJoinRelation&);
    void describe(const MatchRecognizeRelation&);
    // dump_expressions.cpp
    void describe(const Identifier&);
    void describe(const CompoundIdentifier&);
    void describe(const Literal&);
    void describe(const PositionalColumn&);
    void describe(const Unary&);
    void describe(const Binary&);
    void describe(const Case&);
    void describe(const IsCheck&);
    void describe(const IsDistinctFrom&);
    void describe(const InList&);
    void describe(const InSubquery&);
    void describe(const InUnnest&);
    void describe(const InValue&);
    void describe(const Between&);
    void describe(const Like&);
    void describe(const Function&);
    void describe(const Cast&);
    void describe(const JsonKeyValue&);
    void describe(const CustomOperator&);
    void describe(const Tuple&);
    void describe(const Wildcard&);
    void describe(const ObjectReference&);
    void describe(const DatePart&);
    void describe(const QualifiedWildcard&);
    void describe(const NamedArgument&);
    void describe(const Interval&);
    void describe(const TypedString&);
    void describe(const Extract&);
    void describe(const Substring&);
    void describe(const Trim&);
    void describe(const AtTimeZone&);
    void describe(const Collate&);
    void describe(const Array&);
    void describe(const Subscript&);
    void describe(const FieldAccess&);
    void describe(const Struct&);
    void describe(const Map&);
    void describe(const ListComprehension&);
    void describe(const Lambda&);
    void describe(const JsonPath&);
    void describe(const Quantified&);

    std::string& out_;
};

}  // namespace vesk::sql
