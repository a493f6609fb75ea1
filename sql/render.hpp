#pragma once
// Rendering the tree back to SQL text.
//
// The renderer writes the tokens the parser read, in one canonical spelling:
// keywords in upper case, single spaces, names as written (parts joined with ".",
// quoted parts with their quotes), literals exactly as written (numbers as written,
// strings with their quotes, prefixes and escapes), parentheses only where written,
// comments dropped. A call renders as its name, "(", its arguments joined with ", "
// and ")": __ref('a') and __source('crm', 'accounts'). Parsing a rendering gives the
// same tree again.
//
// Every node renders; rendering uses an explicit stack, so trees of any depth or
// length render without recursion.

#include <string>

#include "sql/ast.hpp"

namespace vesk::sql {

// Renders any node: a statement, query, query body, relation, expression, ...
std::string render(const Node& node);
void render_to(const Node& node, std::string& out);

// An identifier with its quotes: orders, "Orders", `a``b`.
std::string render_ident(const Ident& ident);
void render_ident_to(const Ident& ident, std::string& out);

// A dotted name: its parts joined with ".".
std::string render_name(ObjectName name);

std::string render_data_type(const DataType& type);

// A MATCH_RECOGNIZE row pattern: A B+ (C | D)*? {- E -}
std::string render_pattern(const PatternTerm& term);

}  // namespace vesk::sql
