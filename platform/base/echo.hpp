#pragma once
// How a message quotes a text it was given (a key, a selector, a path, a value): at
// most kEchoBytes of it, so that a message about a huge input stays small, and each
// NUL byte written "\0", so that the quote reads as text. What is left out is counted:
// "aaaa... (1048320 more bytes)". Every message that repeats an input quotes it this
// way.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace vesk {

inline constexpr std::size_t kEchoBytes = 256;

// The part of `text` a message quotes (its first kEchoBytes bytes, cut back to the
// start of a UTF-8 character) and how many bytes follow it.
struct EchoCut {
    std::string_view head;
    std::size_t rest = 0;
};
EchoCut cut_for_echo(std::string_view text) noexcept;

// Appends "... (N more bytes)" when `rest` is not 0.
void append_echo_rest(std::string& out, std::size_t rest);

// Appends the quoted form of `text`: its head with NUL bytes written "\0", then the
// count of what was left out.
void append_echo(std::string& out, std::string_view text);
std::string echo(std::string_view text);

// echo() of the items joined by `separator`, without joining more of them than it shows.
std::string echo_joined(std::span<const std::string_view> items, std::string_view separator);

}  // namespace vesk
