#include "platform/process/file_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vesk::process {

int open_retrying(const char* path, int flags, mode_t mode) noexcept {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int openat_retrying(int folder_fd, const char* name, int flags, mode_t mode) noexcept {
    int fd;
    do {
        fd = ::openat(folder_fd, name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int read_to_end(int fd, std::string& out, std::size_t size_hint) {
    out.resize(size_hint);
    std::size_t got = 0;
    while (got < size_hint) {
        const ssize_t n = ::read(fd, out.data() + got, size_hint - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0) {
            out.resize(got);
            return 0;
        } else if (errno != EINTR) {
            out.resize(got);
            return errno;
        }
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0) return 0;
        else if (errno != EINTR) return errno;
    }
}

bool holds_nul(std::string_view text) noexcept { return text.find('\0') != std::string_view::npos; }

std::string show_nul_bytes(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        if (c == '\0') shown += "\\0";
        else shown.push_back(c);
    }
    return shown;
}

}  // namespace vesk::process
