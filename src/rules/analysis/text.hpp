#pragma once
// ASCII case folding, as the rules compare names: only A-Z and a-z change; every other
// byte, UTF-8 included, stands as written.

#include <string>
#include <string_view>

#include "platform/unicode/white_space.hpp"

namespace vesk::rules {

constexpr char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string ascii_lowered(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) c = ascii_lower(c);
    return lowered;
}

// unicode::trim_white_space, with ASCII ends read without decoding: a model's lines
// mostly start with ASCII indentation and end in ASCII. At the first byte above 0x7F
// from either end the rest is left to unicode::trim_white_space, which gives the same
// answer once the ASCII white space outside it is gone (each such byte is one valid
// White_Space character either way).
inline std::string_view trim_white_space(std::string_view text) noexcept {
    auto ascii_space = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) < 0x80) {
        if (!ascii_space(static_cast<unsigned char>(text[begin]))) break;
        ++begin;
    }
    if (begin < end && static_cast<unsigned char>(text[begin]) >= 0x80)
        return unicode::trim_white_space(text.substr(begin));
    while (end > begin && static_cast<unsigned char>(text[end - 1]) < 0x80) {
        if (!ascii_space(static_cast<unsigned char>(text[end - 1]))) break;
        --end;
    }
    if (end > begin && static_cast<unsigned char>(text[end - 1]) >= 0x80)
        return unicode::trim_white_space(text.substr(begin, end - begin));
    return text.substr(begin, end - begin);
}

inline std::string ascii_uppered(std::string_view text) {
    std::string uppered(text);
    for (char& c : uppered) c = ascii_upper(c);
    return uppered;
}

}  // namespace vesk::rules
