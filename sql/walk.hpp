#pragma once
// Walking the tree.
//
// append_children lists a node's child nodes in source order; every traversal of the
// tree (the expression walker, the dump, the tests) is built on it with an explicit
// stack, so a tree of any depth or length is walked without recursion.
//
// walk_expressions visits, in pre-order, every expression at or below a node: a node
// before its parts, parts in source order (a CASE: operand, WHEN 1, THEN 1, WHEN 2,
// THEN 2, ..., ELSE), entering the queries of subqueries (their projections, FROM
// items, joins and conditions). Names that are not expressions (function names,
// aliases, type names, date parts, a wildcard's qualifier) are not visited.

#include <type_traits>
#include <vector>

#include "sql/ast.hpp"

namespace vesk::sql {

// Appends the child nodes of `node` to `out`, in source order. This is the one list
// of each node kind's children (the walk and the dump follow it);
// sql/tests/walk_reach_test.cpp checks that it holds every child field of every node
// kind, and a new kind or child field needs a statement there.
void append_children(const Node& node, std::vector<const Node*>& out);

// Whether nodes of `kind` never have child nodes (append_children adds nothing for
// them): names, literals and the like.
constexpr bool is_leaf_kind(NodeKind kind) noexcept {
    switch (kind) {
        case NodeKind::Identifier:
        case NodeKind::CompoundIdentifier:
        case NodeKind::Literal:
        case NodeKind::PositionalColumn:
        case NodeKind::ObjectReference:
        case NodeKind::TypedString:
        case NodeKind::DatePart:
            return true;
        default:
            return false;
    }
}

static_assert(is_expr_kind(NodeKind::Identifier) && is_expr_kind(NodeKind::CompoundIdentifier) &&
                  is_expr_kind(NodeKind::Literal) && is_expr_kind(NodeKind::PositionalColumn) &&
                  is_expr_kind(NodeKind::ObjectReference) && is_expr_kind(NodeKind::TypedString) &&
                  is_expr_kind(NodeKind::DatePart),
              "a leaf kind is an expression kind");

enum class WalkStep : std::uint8_t {
    Continue,      // go on into the node's parts
    SkipChildren,  // go on, but not into this node's parts
    Stop,          // end the whole walk
};

// Calls `visit(const Expr&)` for every expression at or below `root` in pre-order.
// The visitor returns a WalkStep, or a bool (true: continue, false: stop). Returns
// false when the visitor stopped the walk.
template <typename Visit>
bool walk_expressions(const Node& root, Visit&& visit) {
    // A lone name or literal (most projected items) is visited without a stack.
    if (is_leaf_kind(root.kind)) {
        const Expr& expr = static_cast<const Expr&>(root);
        if constexpr (std::is_same_v<std::invoke_result_t<Visit&, const Expr&>, bool>) {
            return visit(expr);
        } else {
            return visit(expr) != WalkStep::Stop;
        }
    }
    std::vector<const Node*> stack;
    stack.reserve(32);
    stack.push_back(&root);
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        if (is_expr_kind(node->kind)) {
            const Expr& expr = static_cast<const Expr&>(*node);
            WalkStep step;
            if constexpr (std::is_same_v<std::invoke_result_t<Visit&, const Expr&>, bool>) {
                step = visit(expr) ? WalkStep::Continue : WalkStep::Stop;
            } else {
                step = visit(expr);
            }
            if (step == WalkStep::Stop) return false;
            if (step == WalkStep::SkipChildren) continue;
        }
        std::size_t first = stack.size();
        append_children(*node, stack);
        // Reverse the new children so that the first one is popped first.
        for (std::size_t i = first, j = stack.size(); i + 1 < j; ++i, --j) std::swap(stack[i], stack[j - 1]);
    }
    return true;
}

}  // namespace vesk::sql
