#pragma once
// A one-line structural dump of a tree, for tests and debugging:
//   (Binary = (Identifier a) (Literal Number 1))
// Each node prints as "(" kind, its attributes, its children in source order, ")".
// With positions, each kind is followed by "@line:column". Two trees with the same
// dump have the same structure. Iterative: any depth or length.

#include <string>

#include "sql/ast.hpp"

namespace vesk::sql {

std::string dump(const Node& node, bool positions = false);

// Whether two subtrees have the same dump (without positions). The trees are compared
// node by node, each node's kind, attributes and number of children, without writing
// either dump out; the comparison stops at the first node that differs.
bool same_dump(const Node& a, const Node& b);

}  // namespace vesk::sql
