#pragma once
// The joins and comparisons of every plain SELECT of a model's query: how each join
// is constrained, how many comma-separated FROM items there are, and the comparisons
// of its join conditions, CASE conditions and filters.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sql/ast.hpp"
#include "src/rules/analysis/collectors.hpp"
#include "src/rules/analysis/position.hpp"

namespace vesk::rules {

enum class JoinKind : std::uint8_t {
    Cross = 0,            // CROSS JOIN
    Unconstrained = 1,    // takes a constraint but has no ON, USING or NATURAL
    UnconditionalOn = 2,  // an ON condition that is always true
    Constrained = 3,      // everything else (APPLY forms included)
};

struct SelectAnalysis {
    std::optional<Position> position;          // the SELECT keyword; always filled
    std::vector<JoinKind> join_kinds;          // per join, FROM item by FROM item
    std::vector<ComparisonFact> comparisons;   // ON conditions, CASE conditions, WHERE, HAVING, QUALIFY
    std::uint64_t from_count = 0;              // comma-separated FROM items
    // What every comparison of this SELECT is judged with: the names of its source
    // relations, and whether it reads exactly one FROM item, without joins, that is one.
    std::set<std::string> source_relations;
    bool single_source_relation = false;
    ComparisonTexts texts;  // the literals and names the comparisons' ranges point into
};

// One entry per plain SELECT among the statement's queries: the query itself, its
// CTE bodies and its parenthesised set-operation branches (not bare branches, FROM
// subqueries or nested joins). Never fails. With `with_comparisons` false the
// comparison lists stay empty and no expression is walked.
std::vector<SelectAnalysis> analyse_selects(const sql::Query& query, bool with_comparisons = true);
// The same, over `queries`, which are collect_queries(query) worked out already.
std::vector<SelectAnalysis> analyse_selects(const sql::Query& query, const std::vector<const sql::Query*>& queries,
                                            bool with_comparisons = true);

// The analysis of one query when its body is a plain SELECT, else none.
std::optional<SelectAnalysis> scan_select_joins(const sql::Query& query, const std::set<std::string>& source_imports,
                                                bool with_comparisons = true);

// The number of comma-separated FROM items of a SELECT.
std::uint64_t from_count(const sql::Select& select);

// Where each star item (bare or qualified) of the projection has its star, in order.
std::vector<Position> select_wildcard_items(const sql::Select& select);

enum class ConstantTruth : std::uint8_t { False = 0, True = 1, Indeterminate = 2 };

// The value of a condition worked out from its literals alone (three-valued).
ConstantTruth is_unconditional_predicate(const sql::Expr& expr);

// The constant value of one side of a comparison: a number as written with a "-" for
// each minus sign over it, or a boolean.
struct ConstantOperand {
    enum class Kind : std::uint8_t { Number, Boolean } kind = Kind::Number;
    std::string number;   // Number
    bool boolean = false; // Boolean
};
std::optional<ConstantOperand> constant_operand(const sql::Expr& expr);

}  // namespace vesk::rules
