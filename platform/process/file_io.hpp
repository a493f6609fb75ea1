#pragma once
// The file calls the engine's layers share: opens retried when a signal interrupts
// them, a read to the end of a file, and the refusal of paths that hold NUL.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk::process {

// open(2) and openat(2), retried while a signal interrupts them: the descriptor, or -1
// with errno set.
int open_retrying(const char* path, int flags, mode_t mode = 0) noexcept;
int openat_retrying(int folder_fd, const char* name, int flags, mode_t mode = 0) noexcept;

// Reads everything from `fd` into `out` (which it replaces): first as many bytes as
// the file held when it was looked at (`size_hint`), straight into the text, then
// whatever follows until the end. 0, or the errno of the failed read.
int read_to_end(int fd, std::string& out, std::size_t size_hint);

// A path that holds NUL would be cut short at any system call, so it never reaches
// one: it is refused with this cause, and shown with each NUL written "\0".
inline constexpr std::string_view kNulPathCause = "path holds a NUL byte";
bool holds_nul(std::string_view text) noexcept;
std::string show_nul_bytes(std::string_view text);

}  // namespace vesk::process
