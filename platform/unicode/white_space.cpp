#include "platform/unicode/white_space.hpp"

#include "platform/unicode/utf8.hpp"

namespace vesk::unicode {

std::string_view trim_white_space(std::string_view text) noexcept {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Decoded d = decode_utf8(text, begin);
        if (!d.valid || !is_white_space(d.code_point)) break;
        begin += d.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const Decoded d = decode_utf8_before(text, end);
        if (!d.valid || !is_white_space(d.code_point)) break;
        end -= d.length;
    }
    return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) noexcept {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const Decoded d = decode_utf8(text, pos);
        if (!d.valid || !is_white_space(d.code_point)) return false;
        pos += d.length;
    }
    return true;
}

}  // namespace vesk::unicode
