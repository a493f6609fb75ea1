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

}  // namespace vesk::sql
