#pragma once
// The comparisons of a SELECT, each reduced to what the decision rules read: the
// literals and names it holds, the columns named inside an operand that is not a
// plain column reference, and whether a string literal hides inside an operand.
//
// One pre-order walk of a condition (parts in source order, subqueries entered)
// records every literal and name once, in walk order, in a store shared by the
// SELECT's comparisons; each comparison keeps the ranges of that store its source text
// covers. A comparison nested in another (a = b = c, or inside a subquery) therefore
// costs no second walk and no copy, so a chain of any length stays linear.

#include <array>
#include <compare>
#include <cstddef>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "sql/ast.hpp"
#include "src/rules/analysis/position.hpp"

namespace vesk::rules {

// One column named in SQL: the last part of its name as written, and the part before
// it ASCII-lowercased. Ordered by column, then qualifier (absent first), bytewise.
struct ColumnReference {
    std::string column;
    std::optional<std::string> qualifier;
    friend auto operator<=>(const ColumnReference&, const ColumnReference&) = default;
    friend bool operator==(const ColumnReference&, const ColumnReference&) = default;
};

// One name met in an expression: an identifier (a column reference without
// qualifier), or a dotted name (its last part; a column reference with two parts or
// more).
struct NameUse {
    ColumnReference name;
    bool is_column_reference = false;
};

// Literals and names in walk order, shared by the comparisons of one SELECT.
struct ComparisonTexts {
    std::vector<std::string> numeric_literals;  // as written; a minus over a number adds its signed form first
    std::vector<std::string> string_literals;   // rendered as written, quotes and prefixes included
    std::vector<NameUse> names;
};

// A half-open range of one of the ComparisonTexts lists.
struct TextRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool empty() const { return begin == end; }
};

// One comparison (=, <>, <, >, <=, >=).
struct ComparisonFact {
    std::optional<Position> position;  // where its source text begins; always filled
    TextRange numeric_literals;         // everything inside the comparison, in walk order
    TextRange string_literals;
    TextRange names;
    // Per operand (left, right): its names when the operand is not itself a plain
    // column reference, else empty.
    std::array<TextRange, 2> wrapped_operands;
    bool literal_inside_operand = false;  // an operand that is no string literal holds one
};

std::span<const std::string> numeric_literals(const ComparisonTexts& texts, const ComparisonFact& fact);
std::span<const std::string> string_literals(const ComparisonTexts& texts, const ComparisonFact& fact);
std::span<const NameUse> names(const ComparisonTexts& texts, TextRange range);

// The text of a numeric literal, with "-" for each minus sign over it; parentheses
// are not looked through.
std::optional<std::string> numeric_literal_text(const sql::Expr& expr);

// Where collected comparisons go.
struct ComparisonSink {
    ComparisonTexts& texts;
    std::vector<ComparisonFact>& comparisons;
};

// Appends one fact for every comparison at or below `root`, outer before inner.
void collect_comparisons(const sql::Expr& root, const ComparisonSink& sink);

// For every CASE at or below `root`, collects the comparisons of its operand and of
// each WHEN condition (not of its results). A CASE inside the operand or a condition
// of another CASE is met twice: once inside the outer one's conditions, once itself.
void scan_case_conditions(const sql::Expr& root, const ComparisonSink& sink);

}  // namespace vesk::rules
