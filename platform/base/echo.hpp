#pragma once
// How a message repeats a text it was given (a key, a selector, a path, a value): whole
// up to kEchoBytes, the longest path the system takes, and beyond that only its first
// kEchoBytes, followed by the count of what was left out: "aaaa... (1048320 more
// bytes)". A message about a huge input thus stays small, and the text is never
// copied whole to make it. Every message that repeats an input repeats it this way.
//
// The text is repeated as it is, NUL bytes included, unless the caller asks for them
// written "\0" (a path that names no file because of its NUL, say).

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace vesk {

inline constexpr std::size_t kEchoBytes = 4096;

enum class NulForm { Raw, Escaped };

struct EchoForm {
    std::size_t bound = kEchoBytes;
    NulForm nul = NulForm::Raw;
};

// The part of `text` a message repeats (its first `bound` bytes, cut back to the start
// of a UTF-8 character) and how many bytes follow it.
struct EchoCut {
    std::string_view head;
    std::size_t rest = 0;
};
EchoCut cut_for_echo(std::string_view text, std::size_t bound = kEchoBytes) noexcept;

// Appends "... (N more bytes)" ("... (1 more byte)") when `rest` is not 0.
void append_echo_rest(std::string& out, std::size_t rest);

// Appends the repeated form of `text`: its head, then the count of what was left out.
void append_echo(std::string& out, std::string_view text, EchoForm form = {});
std::string echo(std::string_view text, EchoForm form = {});

// echo() of the items joined by `separator`, without joining more of them than it shows.
std::string echo_joined(std::span<const std::string_view> items, std::string_view separator);

}  // namespace vesk
