#pragma once
// ASCII case folding, as the rules compare names: only A-Z and a-z change; every other
// byte, UTF-8 included, stands as written.

#include <string>
#include <string_view>

namespace vesk::rules {

constexpr char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string ascii_lowered(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) c = ascii_lower(c);
    return lowered;
}

inline std::string ascii_uppered(std::string_view text) {
    std::string uppered(text);
    for (char& c : uppered) c = ascii_upper(c);
    return uppered;
}

}  // namespace vesk::rules
