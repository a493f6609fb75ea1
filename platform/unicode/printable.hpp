#pragma once
// Which characters a message shows as themselves and which it escapes, and the
// quoted rendering built on that test. Both the rule messages and the debug text of
// selector diagnostics quote texts this way.

#include <string>
#include <string_view>

namespace vesk::unicode {

// False for control (Cc), format (Cf), surrogate (Cs), private-use (Co) and
// unassigned (Cn) code points and for the separators (Zs, Zl, Zp) other than the
// space U+0020; true for everything else.
bool is_printable(char32_t c) noexcept;

// True for combining characters that extend the preceding grapheme
// (Grapheme_Extend: nonspacing and enclosing marks, some spacing marks, ZWNJ).
bool is_grapheme_extend(char32_t c) noexcept;

// Appends `text` in double quotes. Inside, a backslash and a double quote get a
// backslash; tab, carriage return, line feed and NUL are written \t, \r, \n and \0;
// every other character that is not printable or that extends a grapheme is written
// \u{h} with its code point in lower-case hexadecimal without leading zeros; every
// other character, the single quote included, stands as itself. An ill-formed byte
// sequence is shown as U+FFFD.
void append_debug_quoted(std::string& out, std::string_view text);
std::string debug_quoted(std::string_view text);

}  // namespace vesk::unicode
