#include "platform/unicode/label.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "platform/unicode/utf8.hpp"

namespace vesk::unicode {

bool is_label_character(char32_t c) noexcept {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    const auto ch = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(ch, UCHAR_ALPHABETIC)) return true;
    switch (u_charType(ch)) {
        case U_DECIMAL_DIGIT_NUMBER:
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER:
            return true;
        default:
            return false;
    }
}

void append_full_lower(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
        return;
    }
    UChar source[2];
    int32_t source_length = 0;
    UBool unused_error = false;
    U16_APPEND(source, source_length, 2, static_cast<UChar32>(c), unused_error);
    if (unused_error) {  // not a scalar value: no mapping
        append_utf8(out, c);
        return;
    }
    // A full lower-case mapping is at most three code points; the root locale applies
    // no language rules, and a lone character has no context for final sigma.
    UChar lowered[16];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strToLower(lowered, 16, source, source_length, "", &status);
    if (U_FAILURE(status) || length > 16) {
        append_utf8(out, c);
        return;
    }
    for (int32_t i = 0; i < length;) {
        UChar32 mapped;
        U16_NEXT(lowered, i, length, mapped);
        append_utf8(out, static_cast<char32_t>(mapped));
    }
}

std::string normalize_label(std::string_view text) {
    std::string label;
    label.reserve(text.size());
    std::string lowered;
    bool pending_separator = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const Decoded d = decode_utf8(text, pos);
        pos += d.length;
        lowered.clear();
        append_full_lower(lowered, d.code_point);
        for (std::size_t i = 0; i < lowered.size();) {
            const Decoded m = decode_utf8(lowered, i);
            if (is_label_character(m.code_point)) {
                if (pending_separator && !label.empty()) label.push_back('_');
                pending_separator = false;
                label.append(lowered, i, m.length);
            } else {
                pending_separator = true;
            }
            i += m.length;
        }
    }
    return label;
}

}  // namespace vesk::unicode
