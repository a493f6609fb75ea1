#pragma once
// Reading and writing files: opens retried when a signal interrupts them, a read to
// the end of a file, a write of every byte, folders created with their parents, and
// the refusal of paths that hold NUL. Shared by the configuration loader, the project
// walk and the model cache.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files/system_error.hpp"
#include "platform/files/unique_fd.hpp"

namespace vesk::files {

// open(2) and openat(2), retried while a signal interrupts them: the owned descriptor,
// or the error of the open.
SystemResult<UniqueFd> open_retrying(const char* path, int flags, mode_t mode = 0);
SystemResult<UniqueFd> openat_retrying(int folder_fd, const char* name, int flags, mode_t mode = 0);

// The most that read_to_end takes from one file unless told otherwise: far more than
// any project file or cache file holds, and small enough that a file which never ends
// (a link to /proc/self/pagemap, whose size the kernel reports as 0) fails in a
// fraction of a second instead of filling memory.
inline constexpr std::size_t kMaxWholeFileBytes = std::size_t{256} << 20;

// How far a file that is streamed rather than kept (the project walk hashes its files)
// may run past the size its status reported, for a file that grows while it is read.
// Past that it is taken for a file that never ends.
inline constexpr std::uint64_t kReadPastSizeAllowance = std::uint64_t{64} << 20;

// Reads everything from `fd` into `out` (which it replaces): first as many bytes as
// the file held when it was looked at (`size_hint`), straight into the text, then
// whatever follows until the end. A file of more than `limit` bytes, by its size or by
// what it yields, fails with EFBIG, having taken at most `limit` bytes and one block of
// memory. On failure `out` holds what was read before it.
SystemStatus read_to_end(int fd, std::string& out, std::size_t size_hint, std::size_t limit = kMaxWholeFileBytes);

// Writes every byte of `bytes` to `fd`. A file that accepts nothing fails with EIO
// rather than loop forever.
SystemStatus write_all(int fd, std::string_view bytes);

// Creates `folder` and every missing folder above it. Another process may create any
// of them at the same moment: a folder that exists by the time we try is success. A
// file in a folder's place fails with EEXIST; a folder removed between being found
// and being looked at is made again.
SystemStatus create_folders(const std::filesystem::path& folder);

// A path that holds NUL would be cut short at any system call, so it never reaches
// one: it is refused with this cause.
inline constexpr std::string_view kNulPathCause = "path holds a NUL byte";
bool holds_nul(std::string_view text) noexcept;

}  // namespace vesk::files
