#pragma once
// Quoted rendering of a rule message argument: the text in double quotes, with a
// backslash and a double quote escaped by a backslash, tab, carriage return, line feed
// and NUL written \t, \r, \n and \0, and every other character that does not print
// (control and format characters, unassigned code points, combining marks) written
// \u{h} in lower-case hexadecimal. A single quote stands as itself.

#include <string>
#include <string_view>

#include "platform/unicode/printable.hpp"

namespace vesk::rules {

inline std::string quote_text(std::string_view text) { return unicode::debug_quoted(text); }

}  // namespace vesk::rules
