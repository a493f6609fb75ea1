#include "platform/unicode/printable.hpp"

#include <unicode/uchar.h>

#include "platform/unicode/utf8.hpp"

namespace vesk::unicode {

bool is_printable(char32_t c) noexcept {
    if (c == 0x20) return true;
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_SPACE_SEPARATOR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return false;
        default:
            return true;
    }
}

bool is_grapheme_extend(char32_t c) noexcept {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND) != 0;
}

void append_debug_quoted(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t pos = 0;
    while (pos < text.size()) {
        const Decoded d = decode_utf8(text, pos);
        const std::size_t start = pos;
        pos += d.length;
        const char32_t c = d.code_point;
        switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\t': out += "\\t"; continue;
            case '\r': out += "\\r"; continue;
            case '\n': out += "\\n"; continue;
            case 0: out += "\\0"; continue;
            default: break;
        }
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else if (!is_printable(c) || is_grapheme_extend(c)) {
            out += "\\u{";
            int shift = 28;
            while (shift > 0 && ((c >> shift) & 0xF) == 0) shift -= 4;
            for (; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 0xF]);
            out.push_back('}');
        } else if (d.valid) {
            out.append(text.substr(start, d.length));
        } else {
            append_utf8(out, kReplacementCharacter);
        }
    }
    out.push_back('"');
}

std::string debug_quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    append_debug_quoted(out, text);
    return out;
}

}  // namespace vesk::unicode
