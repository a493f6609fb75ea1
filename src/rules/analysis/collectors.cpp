/*
 * Reduces comparisons to ranges over one shared store of literal and name texts.
 * collect_comparisons walks with an explicit stack: record_texts adds each node's own text on
 * entry, a comparison's fact opens every range at the store's current sizes, and marks scheduled
 * between and after its operands close them. scan_case_conditions feeds it the conditions of every
 * CASE.
 */
#include "src/rules/analysis/collectors.hpp"

#include <utility>

#include "sql/walk.hpp"
#include "src/rules/analysis/queries.hpp"
#include "src/rules/analysis/text.hpp"

namespace vesk::rules {
namespace {

// The string literal an expression is, through parentheses, or null.
const sql::Literal* string_literal(const sql::Expr& expr) {
    // Parentheses are stripped first, so ('x') counts as a string literal.
    const auto* literal = strip_parentheses(&expr)->as<sql::Literal>();
    return literal != nullptr && sql::is_string_like(literal->literal_kind) ? literal : nullptr;
}

// Whether the expression names a column directly, through any parentheses: an
// identifier, or a dotted name of two parts or more.
bool is_plain_column(const sql::Expr& expr) {
    // A dotted name of one part is not a plain column, matching record_texts, which does not mark
    // it a column reference.
    const sql::Expr* at = strip_parentheses(&expr);
    if (at->is<sql::Identifier>()) return true;
    const auto* compound = at->as<sql::CompoundIdentifier>();
    return compound != nullptr && compound->parts.size() >= 2;
}

// Only a unary minus directly over the operand counts; parentheses are not looked through.
const sql::Expr* minus_operand(const sql::Expr& expr) {
    const auto* unary = expr.as<sql::Unary>();
    return unary != nullptr && unary->op == sql::UnaryOp::Minus ? unary->operand : nullptr;
}

const sql::Binary* as_comparison(const sql::Node& node) {
    const auto* binary = node.as<sql::Binary>();
    return binary != nullptr && sql::is_comparison(binary->op) ? binary : nullptr;
}

// Records what one expression node itself contributes (not its parts).
void record_texts(const sql::Expr& expr, ComparisonTexts& texts) {
    if (const auto* literal = expr.as<sql::Literal>()) {
        if (literal->literal_kind == sql::LiteralKind::Number) {
            texts.numeric_literals.emplace_back(literal->text);
        } else if (sql::is_string_like(literal->literal_kind)) {
            texts.string_literals.emplace_back(literal->text);  // a literal renders as written
        }
    } else if (const auto* identifier = expr.as<sql::Identifier>()) {
        texts.names.push_back({{std::string(identifier->ident.value), std::nullopt}, true});
    } else if (const auto* compound = expr.as<sql::CompoundIdentifier>()) {
        const std::size_t n = compound->parts.size();
        if (n == 0) return;
        // Only the last part is kept as written; a one-part dotted name is recorded but not as a
        // column reference, and for s.t.c the qualifier is t, lowercased.
        NameUse use{{std::string(compound->parts[n - 1].value), std::nullopt}, n >= 2};
        if (n >= 2) use.name.qualifier = ascii_lowered(compound->parts[n - 2].value);
        texts.names.push_back(std::move(use));
    } else if (const sql::Expr* operand = minus_operand(expr)) {
        // The signed number first; the walk then reaches the unsigned one.
        if (auto number = numeric_literal_text(*operand)) texts.numeric_literals.push_back("-" + *number);
    }
}

// The sizes of the three text lists at one moment of the walk; every range begins and ends at such
// sizes.
struct Marks {
    std::size_t numbers, strings, names;
};

Marks marks_of(const ComparisonTexts& texts) {
    return {texts.numeric_literals.size(), texts.string_literals.size(), texts.names.size()};
}

}  // namespace

// The range must lie within the store it was collected into; the span views that store.
std::span<const std::string> numeric_literals(const ComparisonTexts& texts, const ComparisonFact& fact) {
    return std::span(texts.numeric_literals).subspan(fact.numeric_literals.begin,
                                                     fact.numeric_literals.end - fact.numeric_literals.begin);
}

std::span<const std::string> string_literals(const ComparisonTexts& texts, const ComparisonFact& fact) {
    return std::span(texts.string_literals).subspan(fact.string_literals.begin,
                                                    fact.string_literals.end - fact.string_literals.begin);
}

std::span<const NameUse> names(const ComparisonTexts& texts, TextRange range) {
    return std::span(texts.names).subspan(range.begin, range.end - range.begin);
}

std::optional<std::string> numeric_literal_text(const sql::Expr& expr) {
    std::string signs;
    const sql::Expr* at = &expr;
    // Every minus over the number adds one sign, so - - 5 gives --5; a parenthesis or a non-number
    // below gives none.
    while (const sql::Expr* operand = minus_operand(*at)) {
        signs += '-';
        at = operand;
    }
    const auto* literal = at->as<sql::Literal>();
    if (literal == nullptr || literal->literal_kind != sql::LiteralKind::Number) return std::nullopt;
    signs += literal->text;
    return signs;
}

void collect_comparisons(const sql::Expr& root, const ComparisonSink& sink) {
    // The same pre-order as the expression walker, with two extra marks per
    // comparison: between its operands, and after it.
    enum class Step : std::uint8_t { Enter, BetweenOperands, Leave };
    struct Item {
        const sql::Node* node;
        Step step;
        // An index, not a reference, because nested comparisons append to sink.comparisons and may
        // reallocate it.
        std::size_t fact;
    };
    ComparisonTexts& texts = sink.texts;
    std::vector<Item> stack;
    stack.reserve(32);
    stack.push_back({&root, Step::Enter, 0});
    std::vector<const sql::Node*> children;
    children.reserve(16);
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        if (item.step != Step::Enter) {
            ComparisonFact& fact = sink.comparisons[item.fact];
            const Marks now = marks_of(texts);
            if (item.step == Step::BetweenOperands) {
                // The left operand's names end, and the right's begin, at the count reached once
                // the left has been walked.
                fact.wrapped_operands[0].end = now.names;
                fact.wrapped_operands[1].begin = now.names;
                // Until the comparison is left: where the left operand's strings end.
                fact.string_literals.end = now.strings;
            } else {
                const auto& comparison = static_cast<const sql::Binary&>(*item.node);
                // For a = 'x', the left adds no string, the right adds one, and since the right is
                // itself a string literal, literal_inside_operand stays false.
                const std::size_t left_end = fact.string_literals.end;
                // An operand hides a literal when strings were recorded within it while it is not
                // itself one, through parentheses.
                const bool left_holds = left_end > fact.string_literals.begin && string_literal(*comparison.left) == nullptr;
                const bool right_holds = now.strings > left_end && string_literal(*comparison.right) == nullptr;
                fact.literal_inside_operand = left_holds || right_holds;
                fact.numeric_literals.end = now.numbers;
                fact.string_literals.end = now.strings;
                fact.names.end = now.names;
                fact.wrapped_operands[1].end = now.names;
                // An operand that is a plain column reference is not wrapped.
                if (is_plain_column(*comparison.left)) fact.wrapped_operands[0] = {};
                if (is_plain_column(*comparison.right)) fact.wrapped_operands[1] = {};
            }
            continue;
        }
        const sql::Node& node = *item.node;
        // The node's own text is recorded on entry, before its parts, which gives the pre-order; a
        // comparison records nothing itself.
        if (sql::is_expr_kind(node.kind)) record_texts(static_cast<const sql::Expr&>(node), texts);
        if (const sql::Binary* comparison = as_comparison(node)) {
            const Marks start = marks_of(texts);
            ComparisonFact fact;
            fact.position = position_of(comparison->pos);
            // Every range opens at the current sizes; the right operand's start is set between
            // operands.
            fact.numeric_literals = {start.numbers, start.numbers};
            fact.string_literals = {start.strings, start.strings};
            fact.names = {start.names, start.names};
            fact.wrapped_operands = {TextRange{start.names, start.names}, TextRange{}};
            // The fact is appended before its operands are walked, so an outer comparison precedes
            // those nested in it.
            const std::size_t index = sink.comparisons.size();
            sink.comparisons.push_back(std::move(fact));
            // Pushed in reverse of the order wanted: left, between mark, right, leave.
            stack.push_back({&node, Step::Leave, index});
            stack.push_back({comparison->right, Step::Enter, 0});
            stack.push_back({&node, Step::BetweenOperands, index});
            stack.push_back({comparison->left, Step::Enter, 0});
            continue;
        }
        children.clear();
        sql::append_children(node, children);
        // Pushed reversed so children pop in the order append_children gives them.
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, Step::Enter, 0});
    }
}

void scan_case_conditions(const sql::Expr& root, const ComparisonSink& sink) {
    // The walk keeps descending, so a CASE anywhere below root is found, including one inside
    // another's results.
    sql::walk_expressions(root, [&](const sql::Expr& expr) {
        if (const auto* case_expr = expr.as<sql::Case>()) {
            if (case_expr->operand != nullptr) collect_comparisons(*case_expr->operand, sink);
            for (const sql::WhenClause& when : case_expr->whens) collect_comparisons(*when.condition, sink);
        }
        return sql::WalkStep::Continue;
    });
}

}  // namespace vesk::rules
