#pragma once
// UTF-8 decoding over byte strings. Texts are held as UTF-8 std::string; most of them
// come from JSON or Python and are well formed, but every helper here also answers
// for ill-formed bytes without reading past the end.

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk::unicode {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// One decoded unit of a byte string.
struct Decoded {
    char32_t code_point;  // the scalar value, or U+FFFD when !valid
    std::size_t length;   // bytes consumed, at least 1 when any byte remains
    bool valid;           // false for an ill-formed sequence
};

// Decodes the code point that starts at byte `pos` of `text` (pos < text.size()).
// An ill-formed sequence decodes as U+FFFD and consumes its maximal subpart: the
// longest prefix that could still have begun a well-formed sequence, at least one
// byte. So every byte string splits into units in exactly one way.
Decoded decode_utf8(std::string_view text, std::size_t pos) noexcept;

// Decodes the code point that ends just before byte `end` (0 < end <= text.size()),
// stepping backwards. An ill-formed tail decodes as U+FFFD of length 1.
Decoded decode_utf8_before(std::string_view text, std::size_t end) noexcept;

// True when the whole text is well-formed UTF-8 (no surrogates, no overlong forms,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text) noexcept;

// Number of characters: decoded units, where each ill-formed subpart counts as one.
std::size_t count_characters(std::string_view text) noexcept;

// Appends the UTF-8 form of a scalar value; a surrogate or a value above U+10FFFF is
// appended as U+FFFD.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace vesk::unicode
