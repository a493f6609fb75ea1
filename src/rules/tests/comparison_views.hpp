#pragma once
// Views of the collected comparisons that the suites compare against: the names a
// comparison holds as sets, and what an operand is read as on its own.

#include <optional>
#include <set>
#include <string>

#include "sql/ast.hpp"
#include "src/rules/analysis/collectors.hpp"
#include "src/rules/analysis/queries.hpp"
#include "src/rules/analysis/text.hpp"

namespace vesk::rules::testing {

// The texts of every identifier and of the last part of every dotted name, as a set.
inline std::set<std::string> identifiers(const ComparisonTexts& texts, const ComparisonFact& fact) {
    std::set<std::string> out;
    for (const NameUse& use : names(texts, fact.names)) out.insert(use.name.column);
    return out;
}

// The columns named inside the operands that are not plain column references.
inline std::set<ColumnReference> wrapped_column_references(const ComparisonTexts& texts, const ComparisonFact& fact) {
    std::set<ColumnReference> out;
    for (const TextRange& operand : fact.wrapped_operands)
        for (const NameUse& use : names(texts, operand))
            if (use.is_column_reference) out.insert(use.name);
    return out;
}

// The column an expression names directly, through any parentheses.
inline std::optional<ColumnReference> direct_column_reference(const sql::Expr& expr) {
    const sql::Expr* at = strip_parentheses(&expr);
    if (const auto* identifier = at->as<sql::Identifier>()) {
        return ColumnReference{std::string(identifier->ident.value), std::nullopt};
    }
    if (const auto* compound = at->as<sql::CompoundIdentifier>()) {
        const std::size_t n = compound->parts.size();
        if (n < 2) return std::nullopt;
        return ColumnReference{std::string(compound->parts[n - 1].value), ascii_lowered(compound->parts[n - 2].value)};
    }
    return std::nullopt;
}

// The rendered text of a string literal, through any parentheses.
inline std::optional<std::string> string_literal_text(const sql::Expr& expr) {
    const auto* literal = strip_parentheses(&expr)->as<sql::Literal>();
    if (literal == nullptr || !sql::is_string_like(literal->literal_kind)) return std::nullopt;
    return std::string(literal->text);
}

}  // namespace vesk::rules::testing
