/*
 * Works out, for each plain SELECT a query holds, how its joins are constrained and which
 * comparisons its join conditions, projected CASE expressions and filters make. analyse_selects
 * gathers the source-import CTE names once, from the outer WITH, and hands each query to
 * scan_select_joins, which keeps only queries whose body is a Select. Join classification reads ON
 * conditions through is_unconditional_predicate, a stack-driven three-valued evaluator that folds
 * literals, NOT, IS tests, AND/OR and constant comparisons. Constant comparisons read each side
 * through constant_operand and compare numbers as signed 128-bit integers. They give Indeterminate
 * whenever a side is not a constant they can read.
 */
#include "src/rules/analysis/select_analysis.hpp"

#include <utility>

#include "src/rules/analysis/queries.hpp"

namespace vesk::rules {
namespace {

// Three-valued NOT: Indeterminate stays Indeterminate, because an unknown value negated is still
// unknown.
ConstantTruth negate(ConstantTruth value) {
    switch (value) {
        case ConstantTruth::True: return ConstantTruth::False;
        case ConstantTruth::False: return ConstantTruth::True;
        case ConstantTruth::Indeterminate: return ConstantTruth::Indeterminate;
    }
    // Reached only for a value outside the three named enumerators, which then counts as unknown.
    return ConstantTruth::Indeterminate;
}

ConstantTruth truth_of(bool value) { return value ? ConstantTruth::True : ConstantTruth::False; }

// An optional sign and one or more ASCII digits, in the signed 128-bit range.
std::optional<__int128> read_int128(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // A lone sign, or empty text, is not a number.
    if (text.empty()) return std::nullopt;
    using u128 = unsigned __int128;
    const u128 limit = (u128{1} << 127) - (negative ? 0 : 1);  // the largest magnitude allowed
    u128 magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const unsigned digit = static_cast<unsigned>(c - '0');
        // The overflow test runs before multiplying: magnitude*10+digit <= limit holds exactly
        // when magnitude <= (limit-digit)/10 in integer division. For example, with a limit of 127
        // and digit 8, (127-8)/10 = 11, so 11 passes (giving 118) and 12 is rejected (it would
        // give 128).
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // -2^127 has no positive counterpart in __int128, so it is built as -(2^127-1) - 1 instead of
    // by negating the magnitude.
    if (negative) return magnitude == (u128{1} << 127) ? static_cast<__int128>(-(magnitude - 1)) - 1
                                                       : -static_cast<__int128>(magnitude);
    return static_cast<__int128>(magnitude);
}

// Maps the six comparison operators onto T's own operators; any other operator yields
// Indeterminate.
template <typename T>
ConstantTruth compare_with(sql::BinaryOp op, const T& left, const T& right) {
    switch (op) {
        case sql::BinaryOp::Eq: return truth_of(left == right);
        case sql::BinaryOp::NotEq: return truth_of(left != right);
        case sql::BinaryOp::Lt: return truth_of(left < right);
        case sql::BinaryOp::Gt: return truth_of(left > right);
        case sql::BinaryOp::LtEq: return truth_of(left <= right);
        case sql::BinaryOp::GtEq: return truth_of(left >= right);
        default: return ConstantTruth::Indeterminate;
    }
}

// Gives a comparison's truth when both sides are literals it can read. Booleans allow only = and
// <>, and numbers compare either by identical text or as 128-bit integers.
ConstantTruth constant_comparison(const sql::Binary& comparison) {
    const auto left = constant_operand(*comparison.left);
    const auto right = constant_operand(*comparison.right);
    if (!left || !right) return ConstantTruth::Indeterminate;
    using Kind = ConstantOperand::Kind;
    if (left->kind == Kind::Boolean && right->kind == Kind::Boolean) {
        if (comparison.op == sql::BinaryOp::Eq) return truth_of(left->boolean == right->boolean);
        if (comparison.op == sql::BinaryOp::NotEq) return truth_of(left->boolean != right->boolean);
        return ConstantTruth::Indeterminate;
    }
    if (left->kind != right->kind) return ConstantTruth::Indeterminate;
    if (left->number == right->number) {
        // The same text is the same value, whatever it reads as.
        const int same = 0;
        // Comparing 0 with itself turns identical text into the operator's reflexive answer: =, <=
        // and >= give True, while <>, < and > give False. This holds even for text such as 1.5,
        // which read_int128 would reject.
        return compare_with(comparison.op, same, same);
    }
    // Differing texts that are both integers compare by value, so 007 = 7 is True. A text that is
    // not an in-range integer (1.5, or --5 from two minus signs) makes the result Indeterminate.
    const auto a = read_int128(left->number);
    const auto b = read_int128(right->number);
    if (!a || !b) return ConstantTruth::Indeterminate;
    return compare_with(comparison.op, *a, *b);
}

// Order matters: CROSS and the APPLY forms are settled before asking whether the operator takes a
// constraint, and only then is the constraint read. An ON counts as unconditional only when it
// evaluates to True, so an ON that is False or Indeterminate stays Constrained.
JoinKind classify_join(const sql::Join& join) {
    switch (join.op) {
        case sql::JoinOperator::Cross: return JoinKind::Cross;
        case sql::JoinOperator::CrossApply:
        case sql::JoinOperator::OuterApply: return JoinKind::Constrained;
        default: break;
    }
    // A join that takes no constraint at all (POSITIONAL JOIN) is not an unconstrained one.
    if (!sql::join_takes_constraint(join.op)) return JoinKind::Constrained;
    switch (join.constraint) {
        case sql::JoinConstraint::None: return JoinKind::Unconstrained;
        case sql::JoinConstraint::On:
            return join.on != nullptr && is_unconditional_predicate(*join.on) == ConstantTruth::True
                       ? JoinKind::UnconditionalOn
                       : JoinKind::Constrained;
        case sql::JoinConstraint::Using:
        case sql::JoinConstraint::Natural: return JoinKind::Constrained;
    }
    return JoinKind::Constrained;
}

}  // namespace

// Each entry of select.from is one comma-separated FROM item; the joins hang off those items and
// are not counted here.
std::uint64_t from_count(const sql::Select& select) { return select.from.size(); }

// Takes the star position of each bare or qualified star item, in projection order; other items
// are passed over.
std::vector<Position> select_wildcard_items(const sql::Select& select) {
    std::vector<Position> stars;
    for (const sql::SelectItem* item : select.projection) {
        if (item->item_kind == sql::SelectItemKind::Wildcard || item->item_kind == sql::SelectItemKind::QualifiedWildcard)
            stars.push_back(position_of(item->star));
    }
    return stars;
}

// Peels parentheses and any number of unary minus signs, recording one '-' per minus, so -(-(3))
// yields the text --3. Any other unary operator, or a non-literal underneath, gives none.
std::optional<ConstantOperand> constant_operand(const sql::Expr& expr) {
    std::string signs;
    const sql::Expr* at = strip_parentheses(&expr);
    while (const auto* unary = at->as<sql::Unary>()) {
        if (unary->op != sql::UnaryOp::Minus) return std::nullopt;
        signs += '-';
        at = strip_parentheses(unary->operand);
    }
    const auto* literal = at->as<sql::Literal>();
    if (literal == nullptr) return std::nullopt;
    switch (literal->literal_kind) {
        case sql::LiteralKind::Number: {
            ConstantOperand operand;
            operand.number = std::move(signs);
            operand.number += literal->text;
            return operand;
        }
        case sql::LiteralKind::True:
        case sql::LiteralKind::False:
            if (!signs.empty()) return std::nullopt;  // a minus over a boolean is no constant
            return ConstantOperand{ConstantOperand::Kind::Boolean, {}, literal->literal_kind == sql::LiteralKind::True};
        default: return std::nullopt;
    }
}

// A frame with operands is visited twice: first to push its children and mark itself expanded,
// then, once their values sit on the values stack, to combine them. Parentheses, IS TRUE and IS
// NOT FALSE rewrite the frame in place instead, so the operand's own value stands for them.
ConstantTruth is_unconditional_predicate(const sql::Expr& root) {
    // Evaluated with an explicit stack: AND / OR chains can be any length.
    struct Frame {
        const sql::Expr* expr;
        bool expanded;
    };
    std::vector<Frame> work{{&root, false}};
    std::vector<ConstantTruth> values;
    while (!work.empty()) {
        // This is a reference into work, valid only until the next push_back, which may reallocate
        // the vector.
        Frame& frame = work.back();
        const sql::Expr* expr = frame.expr;
        if (frame.expanded) {
            work.pop_back();
            if (const auto* binary = expr->as<sql::Binary>()) {
                // Both sides are always evaluated, and AND / OR do not depend on their order.
                const ConstantTruth a = values.back();
                values.pop_back();
                const ConstantTruth b = values.back();
                values.pop_back();
                // The value either side alone decides: FALSE for AND, TRUE for OR.
                const ConstantTruth decided = binary->op == sql::BinaryOp::And ? ConstantTruth::False : ConstantTruth::True;
                // For AND: False with anything gives False, True with True gives True, and True
                // with Indeterminate gives Indeterminate. OR mirrors this with True and False
                // swapped.
                if (a == decided || b == decided) {
                    values.push_back(decided);
                } else if (a == negate(decided) && b == negate(decided)) {
                    values.push_back(negate(decided));
                } else {
                    values.push_back(ConstantTruth::Indeterminate);
                }
            } else {
                values.back() = negate(values.back());  // NOT e, e IS FALSE, e IS NOT TRUE
            }
            continue;
        }
        if (const auto* nested = expr->as<sql::Nested>()) {
            frame.expr = nested->inner;
        } else if (const auto* literal = expr->as<sql::Literal>()) {
            work.pop_back();
            if (literal->literal_kind == sql::LiteralKind::True) {
                values.push_back(ConstantTruth::True);
            } else if (literal->literal_kind == sql::LiteralKind::False) {
                values.push_back(ConstantTruth::False);
            } else {
                values.push_back(ConstantTruth::Indeterminate);
            }
        } else if (const auto* is = expr->as<sql::IsCheck>()) {
            // IS FALSE and IS NOT TRUE push their operand and negate its value on the second
            // visit. Every other IS test counts as Indeterminate.
            if (is->test == sql::IsTest::True || is->test == sql::IsTest::NotFalse) {
                frame.expr = is->expr;
            } else if (is->test == sql::IsTest::False || is->test == sql::IsTest::NotTrue) {
                frame.expanded = true;
                work.push_back({is->expr, false});
            } else {
                work.pop_back();
                values.push_back(ConstantTruth::Indeterminate);
            }
        } else if (const auto* unary = expr->as<sql::Unary>(); unary != nullptr && unary->op == sql::UnaryOp::Not) {
            frame.expanded = true;
            work.push_back({unary->operand, false});
        } else if (const auto* binary = expr->as<sql::Binary>();
                   binary != nullptr && (binary->op == sql::BinaryOp::And || binary->op == sql::BinaryOp::Or)) {
            frame.expanded = true;
            work.push_back({binary->left, false});  // `frame` is not used past this point
            // The right operand is pushed last, so it is evaluated first and its value lands under
            // the left one.
            work.push_back({binary->right, false});
        } else if (binary != nullptr && sql::is_comparison(binary->op)) {
            work.pop_back();
            values.push_back(constant_comparison(*binary));
        } else {
            work.pop_back();
            values.push_back(ConstantTruth::Indeterminate);
        }
    }
    return values.empty() ? ConstantTruth::Indeterminate : values.back();
}

// Comparisons are collected in a fixed order: ON conditions join by join, then CASE conditions of
// projected expressions, then WHERE, HAVING and QUALIFY.
std::optional<SelectAnalysis> scan_select_joins(const sql::Query& query, const std::set<std::string>& source_imports,
                                                bool with_comparisons) {
    const auto* select = query.body->as<sql::Select>();
    if (select == nullptr) return std::nullopt;

    SelectAnalysis analysis;
    analysis.position = position_of(select->pos);
    analysis.from_count = from_count(*select);

    // Source relations are resolved before any comparison is collected, and only when comparisons
    // are wanted.
    if (with_comparisons) {
        SourceRelations sources = collect_source_relations(*select, source_imports);
        analysis.source_relations = std::move(sources.names);
        analysis.single_source_relation = sources.single;
    }
    // Every collector below is handed this one sink, built over this analysis's texts and
    // comparisons.
    const ComparisonSink sink{analysis.texts, analysis.comparisons};

    for (const sql::FromItem* item : select->from) {
        for (const sql::Join* join : item->joins) {
            // join_kinds gets one entry per join, in FROM order, even when comparisons are off.
            analysis.join_kinds.push_back(classify_join(*join));
            // An ASOF join's MATCH_CONDITION is no join condition: only ON is read.
            if (with_comparisons && join->on != nullptr) collect_comparisons(*join->on, sink);
        }
    }
    if (!with_comparisons) return analysis;
    for (const sql::SelectItem* item : select->projection) {
        // Star items, bare or qualified, are skipped, also a star after an expression
        // ((case when ... end).*, f(x).*): the decisions read are the values a SELECT
        // projects, and a star projects the fields of what comes before it.
        if (item->item_kind != sql::SelectItemKind::Expr && item->item_kind != sql::SelectItemKind::AliasedExpr) continue;
        if (item->expr != nullptr) scan_case_conditions(*item->expr, sink);
    }
    // An absent WHERE, HAVING or QUALIFY is a null pointer and is skipped.
    for (const sql::Expr* filter : {select->where, select->having, select->qualify}) {
        if (filter != nullptr) collect_comparisons(*filter, sink);
    }
    return analysis;
}

// Works out the query list itself; a caller that already holds collect_queries(query) can use the
// overload below and skip a second walk.
std::vector<SelectAnalysis> analyse_selects(const sql::Query& query, bool with_comparisons) {
    return analyse_selects(query, collect_queries(query), with_comparisons);
}

std::vector<SelectAnalysis> analyse_selects(const sql::Query& query, const std::vector<const sql::Query*>& queries,
                                            bool with_comparisons) {
    // Source-import CTE names come from the outer query's WITH only, and the same set is used for
    // every query analysed, CTE bodies included.
    std::set<std::string> source_imports;
    if (with_comparisons && query.with != nullptr) {
        for (std::string& name : collect_source_import_ctes(query.with->ctes)) source_imports.insert(std::move(name));
    }
    std::vector<SelectAnalysis> analyses;
    // The reserve is an upper bound, because queries whose body is not a plain Select add nothing.
    analyses.reserve(queries.size());
    for (const sql::Query* each : queries) {
        if (auto analysis = scan_select_joins(*each, source_imports, with_comparisons)) {
            analyses.push_back(std::move(*analysis));
        }
    }
    return analyses;
}

}  // namespace vesk::rules
