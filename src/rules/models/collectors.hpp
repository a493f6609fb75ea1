#pragma once
// The comparisons of a SELECT, each reduced to what the decision rules read: the
// literals and names it holds, the columns named inside a non-plain operand, and the
// source relations of the SELECT it belongs to.
//
// The visitors run on the tree's expression walker (pre-order, parts in source order,
// entering subqueries), so expressions of any length are read without recursion.

#include <compare>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sql/ast.hpp"
#include "src/rules/_helpers/evaluation/model_check.hpp"

namespace vesk::rules {

// One column named in SQL: the last part of its name as written, and the part before
// it ASCII-lowercased. Ordered by column, then qualifier (absent first), bytewise.
struct ColumnReference {
    std::string column;
    std::optional<std::string> qualifier;
    friend auto operator<=>(const ColumnReference&, const ColumnReference&) = default;
    friend bool operator==(const ColumnReference&, const ColumnReference&) = default;
};

// One comparison (=, <>, <, >, <=, >=).
struct ComparisonFact {
    std::optional<Position> position;                       // where its source text begins; always filled
    std::vector<std::string> string_literals;               // rendered, in walk order, repeats kept
    std::vector<std::string> numeric_literals;              // as written, signed forms too, in walk order
    std::set<std::string> source_relations;                 // of the SELECT it belongs to
    bool single_source_relation = false;                    // that SELECT reads one source relation only
    std::set<std::string> identifiers;                      // every name, and the last part of dotted ones
    std::set<ColumnReference> wrapped_column_references;    // columns inside a non-plain operand
    bool literal_inside_operand = false;                    // a string literal inside a non-literal operand
};

// The column an expression names directly, through any parentheses.
std::optional<ColumnReference> direct_column_reference(const sql::Expr& expr);
// The rendered text of a string literal, through any parentheses.
std::optional<std::string> string_literal_text(const sql::Expr& expr);
// The text of a numeric literal, with "-" for each minus sign over it; parentheses
// are not looked through.
std::optional<std::string> numeric_literal_text(const sql::Expr& expr);

// What a comparison collector appends to, and the SELECT it judges comparisons for.
struct ComparisonSink {
    std::vector<ComparisonFact>& comparisons;
    const std::set<std::string>& source_relations;
    bool single_source_relation = false;
};

// Appends one fact for every comparison at or below `root`, outer before inner.
void collect_comparisons(const sql::Expr& root, const ComparisonSink& sink);

// For every CASE at or below `root`, collects the comparisons of its operand and of
// each WHEN condition (not of its results). A CASE inside the operand or a condition
// of another CASE is met twice: once inside the outer one's conditions, once itself.
void scan_case_conditions(const sql::Expr& root, const ComparisonSink& sink);

}  // namespace vesk::rules
