#include "platform/files/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace vesk::files {

SystemResult<UniqueFd> open_retrying(const char* path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return SystemError::from_errno(errno);
    return UniqueFd(fd);
}

SystemResult<UniqueFd> openat_retrying(int folder_fd, const char* name, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::openat(folder_fd, name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return SystemError::from_errno(errno);
    return UniqueFd(fd);
}

SystemStatus read_to_end(int fd, std::string& out, std::size_t size_hint, std::size_t limit) {
    out.clear();
    if (size_hint > limit) return SystemError::from_errno(EFBIG);
    out.resize(size_hint);
    std::size_t got = 0;
    while (got < size_hint) {
        const ssize_t n = ::read(fd, out.data() + got, size_hint - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0) {
            out.resize(got);
            return {};
        } else if (errno != EINTR) {
            const int code = errno;
            out.resize(got);
            return SystemError::from_errno(code);
        }
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            if (static_cast<std::size_t>(n) > limit - out.size()) return SystemError::from_errno(EFBIG);
            out.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return {};
        } else if (errno != EINTR) {
            return SystemError::from_errno(errno);
        }
    }
}

SystemStatus write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
        else if (n == 0) return SystemError::from_errno(EIO);
        else if (errno != EINTR) return SystemError::from_errno(errno);
    }
    return {};
}

SystemStatus create_folders(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> pending{folder};
    // Bounded, so that folders removed as fast as they are made cannot keep us here.
    for (std::size_t attempts = 0; !pending.empty(); ++attempts) {
        const std::filesystem::path& current = pending.back();
        if (::mkdir(current.c_str(), 0777) == 0) {
            pending.pop_back();
            continue;
        }
        const int code = errno;
        if (code == EEXIST) {
            struct stat st {};
            if (::stat(current.c_str(), &st) == 0) {
                if (!S_ISDIR(st.st_mode)) return SystemError::from_errno(EEXIST);  // a file in its place
                pending.pop_back();
                continue;
            }
            // It was there for mkdir and is gone now (removed in between): make it again,
            // within the bound below, and report any other reason it cannot be looked at.
            const int lost = errno;
            if (lost != ENOENT || attempts > 4096) return SystemError::from_errno(lost);
            continue;
        }
        if (code != ENOENT || attempts > 4096) return SystemError::from_errno(code);
        std::filesystem::path parent = current.parent_path();
        if (parent.empty() || parent == current) return SystemError::from_errno(code);
        pending.push_back(std::move(parent));
    }
    return {};
}

bool holds_nul(std::string_view text) noexcept { return text.find('\0') != std::string_view::npos; }

}  // namespace vesk::files
