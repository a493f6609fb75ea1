#pragma once
// A quick lexical pass that bounds how deeply a TOML text nests, before the parser,
// whose walks recurse once per level, sees it.
//
// It knows just enough TOML to tell structure from content: comments, the four string
// forms, table headers, keys (bare, quoted, dotted), inline tables and arrays. For a
// valid document the depth it computes is never below the real depth of the tree; it
// may be above (every header component counts twice). For an invalid document it
// computes something and the parser reports the real fault.

#include <cstddef>
#include <optional>
#include <string_view>

namespace vesk::toml::detail {

// The byte index at which the nesting first exceeds `limit`, or none.
std::optional<std::size_t> find_excess_nesting(std::string_view text, std::size_t limit) noexcept;

}  // namespace vesk::toml::detail
