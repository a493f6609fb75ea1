#pragma once
// Unicode White_Space and the "blank" test that configuration validation and skill
// rendering use to refuse empty-looking values.

#include <string_view>

namespace vesk::unicode {

// The White_Space property: tab, line feed, vertical tab, form feed, carriage return,
// space, next line, no-break space, ogham space mark, en quad through hair space,
// line separator, paragraph separator, narrow no-break space, medium mathematical
// space and ideographic space. The set has been stable across Unicode versions.
constexpr bool is_white_space(char32_t c) noexcept {
    switch (c) {
        case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D:
        case 0x0020: case 0x0085: case 0x00A0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// The text with every White_Space character removed from both ends. Ill-formed
// bytes are not white space, so trimming stops at them.
std::string_view trim_white_space(std::string_view text) noexcept;

// True when nothing is left after trimming: the empty text and texts made only of
// White_Space characters.
bool is_blank(std::string_view text) noexcept;

}  // namespace vesk::unicode
