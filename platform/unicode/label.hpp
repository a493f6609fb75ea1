#pragma once
// Canonical labels of free text (test names, file stems): lower-cased, with every run
// of characters that are neither alphabetic nor numeric collapsed into one "_".

#include <string>
#include <string_view>

namespace vesk::unicode {

// True for characters with the Alphabetic property or a numeric general category
// (Nd, Nl, No); ASCII letters and digits included.
bool is_label_character(char32_t c) noexcept;

// Appends the full lower-case mapping of one code point (one or more code points; a
// character without a lower-case form is appended as itself). The mapping takes no
// context: a capital sigma always becomes U+03C3.
void append_full_lower(std::string& out, char32_t c);

// The text's label: each character mapped to lower case in order (full mapping), the
// label characters kept, and every maximal run of other characters replaced by a
// single "_", with none at either end. "  Orders--Daily " gives "orders_daily", "!!"
// the empty text. Ill-formed bytes count as U+FFFD, a separator.
std::string normalize_label(std::string_view text);

}  // namespace vesk::unicode
