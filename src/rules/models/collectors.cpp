#include "src/rules/models/collectors.hpp"

#include "sql/walk.hpp"

namespace vesk::rules {
namespace {

const sql::Expr* strip_parentheses(const sql::Expr* expr) {
    while (const auto* nested = expr->as<sql::Nested>()) expr = nested->inner;
    return expr;
}

std::string ascii_lower(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

// The string literal an expression is, through parentheses, or null.
const sql::Literal* string_literal(const sql::Expr& expr) {
    const auto* literal = strip_parentheses(&expr)->as<sql::Literal>();
    return literal != nullptr && sql::is_string_like(literal->literal_kind) ? literal : nullptr;
}

bool is_minus(const sql::Expr& expr, const sql::Expr*& operand) {
    const auto* unary = expr.as<sql::Unary>();
    if (unary == nullptr || unary->op != sql::UnaryOp::Minus) return false;
    operand = unary->operand;
    return true;
}

// The literal, identifier and minus-sign step, over the whole comparison.
void collect_literals(const sql::Expr& comparison, ComparisonFact& fact) {
    sql::walk_expressions(comparison, [&](const sql::Expr& expr) {
        if (const auto* literal = expr.as<sql::Literal>()) {
            if (literal->literal_kind == sql::LiteralKind::Number) {
                fact.numeric_literals.emplace_back(literal->text);
            } else if (sql::is_string_like(literal->literal_kind)) {
                fact.string_literals.emplace_back(literal->text);  // a literal renders as written
            }
        } else if (const auto* identifier = expr.as<sql::Identifier>()) {
            fact.identifiers.emplace(identifier->ident.value);
        } else if (const auto* compound = expr.as<sql::CompoundIdentifier>()) {
            if (!compound->parts.empty()) fact.identifiers.emplace(compound->parts[compound->parts.size() - 1].value);
        } else if (const sql::Expr* operand = nullptr; is_minus(expr, operand)) {
            // The signed number first; the walk then reaches the unsigned one.
            if (auto number = numeric_literal_text(*operand)) fact.numeric_literals.push_back("-" + *number);
        }
        return sql::WalkStep::Continue;
    });
}

void collect_wrapped_columns(const sql::Expr& operand, std::set<ColumnReference>& out) {
    sql::walk_expressions(operand, [&](const sql::Expr& expr) {
        if (auto reference = direct_column_reference(expr)) out.insert(std::move(*reference));
        return sql::WalkStep::Continue;
    });
}

bool holds_string_literal(const sql::Expr& operand) {
    return !sql::walk_expressions(operand, [](const sql::Expr& expr) {
        return string_literal(expr) != nullptr ? sql::WalkStep::Stop : sql::WalkStep::Continue;
    });
}

ComparisonFact make_fact(const sql::Binary& comparison, const ComparisonSink& sink) {
    ComparisonFact fact;
    fact.position = position_of(comparison.pos);
    fact.source_relations = sink.source_relations;
    fact.single_source_relation = sink.single_source_relation;
    collect_literals(comparison, fact);
    for (const sql::Expr* operand : {comparison.left, comparison.right}) {
        if (!direct_column_reference(*operand)) collect_wrapped_columns(*operand, fact.wrapped_column_references);
        if (string_literal(*operand) == nullptr && holds_string_literal(*operand)) fact.literal_inside_operand = true;
    }
    return fact;
}

}  // namespace

std::optional<ColumnReference> direct_column_reference(const sql::Expr& expr) {
    const sql::Expr* at = strip_parentheses(&expr);
    if (const auto* identifier = at->as<sql::Identifier>()) {
        return ColumnReference{std::string(identifier->ident.value), std::nullopt};
    }
    if (const auto* compound = at->as<sql::CompoundIdentifier>()) {
        const std::size_t n = compound->parts.size();
        if (n < 2) return std::nullopt;
        return ColumnReference{std::string(compound->parts[n - 1].value), ascii_lower(compound->parts[n - 2].value)};
    }
    return std::nullopt;
}

std::optional<std::string> string_literal_text(const sql::Expr& expr) {
    if (const sql::Literal* literal = string_literal(expr)) return std::string(literal->text);
    return std::nullopt;
}

std::optional<std::string> numeric_literal_text(const sql::Expr& expr) {
    std::string signs;
    const sql::Expr* at = &expr;
    for (const sql::Expr* operand = nullptr; is_minus(*at, operand);) {
        signs += '-';
        at = operand;
    }
    const auto* literal = at->as<sql::Literal>();
    if (literal == nullptr || literal->literal_kind != sql::LiteralKind::Number) return std::nullopt;
    signs += literal->text;
    return signs;
}

void collect_comparisons(const sql::Expr& root, const ComparisonSink& sink) {
    sql::walk_expressions(root, [&](const sql::Expr& expr) {
        const auto* binary = expr.as<sql::Binary>();
        if (binary != nullptr && sql::is_comparison(binary->op)) sink.comparisons.push_back(make_fact(*binary, sink));
        return sql::WalkStep::Continue;
    });
}

void scan_case_conditions(const sql::Expr& root, const ComparisonSink& sink) {
    sql::walk_expressions(root, [&](const sql::Expr& expr) {
        if (const auto* case_expr = expr.as<sql::Case>()) {
            if (case_expr->operand != nullptr) collect_comparisons(*case_expr->operand, sink);
            for (const sql::WhenClause& when : case_expr->whens) collect_comparisons(*when.condition, sink);
        }
        return sql::WalkStep::Continue;
    });
}

}  // namespace vesk::rules
