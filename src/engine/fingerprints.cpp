#include "src/engine/fingerprints.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/digest/sha256.hpp"
#include "platform/files/file_io.hpp"
#include "platform/unicode/utf8.hpp"
#include "src/facts/model.hpp"
#include "src/facts/results.hpp"
#include "src/facts/sql_tests.hpp"

namespace vesk::engine {

namespace {

constexpr std::string_view kSkippedDirectory = "target";
constexpr std::size_t kReadChunk = 1 << 18;

Error directory_error(std::string_view cause) {
    std::string message = "could not read vesk project directory: ";
    message += cause;
    return Error{std::move(message)};
}

Error entry_error(int code) { return Error{"could not read vesk project entry: " + files::errno_text(code)}; }

// The kept file's path as walked (the project directory joined with its relative
// path), shown with invalid UTF-8 replaced, since messages must be text.
Error file_error(const std::filesystem::path& path, std::string_view cause) {
    std::string message = "could not fingerprint vesk project file ";
    message += utf8_lossy(path.native());
    message += ": ";
    message += cause;
    return Error{std::move(message)};
}

bool kept_extension(std::string_view name) {
    if (name == "..") return false;
    const std::size_t dot = name.rfind('.');
    // No dot, or a dot that only begins the name (".sql"): no extension.
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view extension = name.substr(dot + 1);
    return extension == "sql" || extension == "yml" || extension == "yaml" || extension == "toml" ||
           extension == "py";
}

struct DirectoryId {
    dev_t device;
    ino_t inode;
    friend bool operator==(const DirectoryId&, const DirectoryId&) = default;
};

struct Entry {
    std::string name;
    unsigned char type;  // d_type: DT_UNKNOWN when the file system does not say
};

// One directory on the current path of the walk: its listing, read whole and closed
// before anything below it is opened, so the walk holds one descriptor at a time
// however deep the tree is.
struct Frame {
    std::string relative;  // "" for the project directory itself
    DirectoryId id;
    std::vector<Entry> entries;
    std::size_t next = 0;
};

// Lists a directory (without "." and ".."). The identity is the opened directory's,
// so a directory swapped in after the caller looked at it is still recognised.
Result<Frame> list_directory(const std::filesystem::path& path, std::string relative) {
    files::SystemResult<files::UniqueFd> opened = files::open_retrying(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!opened.ok()) return directory_error(opened.error().text);
    // fdopendir takes the descriptor over, and closedir closes it.
    const int fd = opened->release();
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int code = errno;
        ::close(fd);
        return directory_error(files::errno_text(code));
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const int code = errno;
        ::close(fd);
        return directory_error(files::errno_text(code));
    }
    Frame frame{std::move(relative), DirectoryId{st.st_dev, st.st_ino}, {}, 0};
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            const int code = errno;
            if (code == 0) break;
            ::closedir(dir);
            return entry_error(code);
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        frame.entries.push_back(Entry{std::string(name), entry->d_type});
    }
    ::closedir(dir);
    return frame;
}

std::string join_relative(std::string_view parent, std::string_view name) {
    std::string out;
    out.reserve(parent.size() + 1 + name.size());
    out += parent;
    if (!parent.empty()) out += '/';
    out += name;
    return out;
}

// Byte i of a relative path for ordering: the separator ranks below every byte a name
// can hold, which turns a plain comparison into a component-by-component one.
inline unsigned rank(unsigned char c) noexcept { return c == '/' ? 0u : static_cast<unsigned>(c) + 1u; }

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    if (unicode::is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    for (std::size_t pos = 0; pos < bytes.size();) {
        const unicode::Decoded unit = unicode::decode_utf8(bytes, pos);
        if (unit.valid) out.append(bytes.substr(pos, unit.length));
        else unicode::append_utf8(out, unicode::kReplacementCharacter);
        pos += unit.length;
    }
    return out;
}

Result<std::string> compute_ruleset_fingerprint(const Selection& selection, const config::VeskConfig& config) {
    std::string text;
    text.reserve(1024 + 512 * selection.size());
    text += "[[";
    for (std::size_t i = 0; i < selection.size(); ++i) {
        if (i != 0) text += ',';
        facts::write_rule_metadata(*selection[i], text);
    }
    text += "],";
    config::write_vesk_config(config, text);
    text += ']';
    return digest::sha256_hex(text);
}

bool needs_project_fingerprint(const Selection& selection) {
    for (const facts::RuleMetadata* rule : selection) {
        if (rule->project_wide) return true;
        if (rule->code.size() >= 5 && std::string_view(rule->code).substr(0, 5) == "QVRTX") return true;
        if (rule->custom) return true;
    }
    return false;
}

bool project_path_less(std::string_view a, std::string_view b) noexcept {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned x = rank(static_cast<unsigned char>(a[i]));
        const unsigned y = rank(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

namespace {

// A file the walk keeps: its relative path, and whether the walk already knows it to
// be a regular file (from the listing's entry type, or from following its link).
struct KeptFile {
    std::string relative;
    bool known_regular = false;
};

Result<std::vector<KeptFile>> walk_project_files(std::string_view project_dir) {
    if (files::holds_nul(project_dir)) return directory_error(files::kNulPathCause);
    const std::filesystem::path root{std::string(project_dir)};

    std::vector<KeptFile> kept;
    // The directories on the current path. Links to directories are followed, so a
    // link back to one of them would loop; such a link is not entered again. A
    // directory reached by two different paths that do not loop is walked once per
    // path, like any file reached that way.
    std::vector<Frame> path;
    {
        VESK_TRY_ASSIGN(Frame top, list_directory(root, std::string()));
        path.push_back(std::move(top));
    }
    auto on_path = [&path](const DirectoryId& id) {
        return std::any_of(path.begin(), path.end(), [&](const Frame& frame) { return frame.id == id; });
    };

    while (!path.empty()) {
        Frame& frame = path.back();
        if (frame.next == frame.entries.size()) {
            path.pop_back();
            continue;
        }
        Entry& entry = frame.entries[frame.next++];
        if (entry.name == kSkippedDirectory) continue;  // a directory skipped, or a file without extension
        std::string relative = join_relative(frame.relative, entry.name);

        bool is_directory = false;
        bool is_regular = entry.type == DT_REG;
        DirectoryId id{};
        if (entry.type == DT_DIR || entry.type == DT_LNK || entry.type == DT_UNKNOWN) {
            // What the entry names decides, links followed; an entry whose status
            // cannot be read counts as no directory and is judged by its name.
            struct stat st {};
            const std::filesystem::path full = root / relative;
            if (::stat(full.c_str(), &st) == 0) {
                is_regular = S_ISREG(st.st_mode);
                if (S_ISDIR(st.st_mode)) {
                    is_directory = true;
                    id = DirectoryId{st.st_dev, st.st_ino};
                }
            }
        }
        if (!is_directory) {
            if (kept_extension(entry.name)) kept.push_back(KeptFile{std::move(relative), is_regular});
            continue;
        }
        if (on_path(id)) continue;
        const std::filesystem::path full = root / relative;
        VESK_TRY_ASSIGN(Frame child, list_directory(full, std::move(relative)));
        if (on_path(child.id)) continue;
        path.push_back(std::move(child));  // invalidates `frame` and `entry`
    }
    return kept;
}

// Sorts the files in project_path_less order. A name holds neither "/" nor NUL, so
// with every "/" turned into NUL (the one byte below all others) a plain bytewise
// comparison of the whole texts is the component-wise one.
void sort_project_files(std::vector<KeptFile>& files) {
    for (KeptFile& file : files) std::replace(file.relative.begin(), file.relative.end(), '/', '\0');
    std::sort(files.begin(), files.end(), [](const KeptFile& a, const KeptFile& b) { return a.relative < b.relative; });
    for (KeptFile& file : files) std::replace(file.relative.begin(), file.relative.end(), '\0', '/');
}

// Opens the folders of the kept files one after the other (the sorted files come
// folder by folder), so that each file is opened by its name in its folder rather
// than through its whole path.
class FolderCursor {
public:
    explicit FolderCursor(const std::filesystem::path& root) : root_(root) {}

    // The opened folder of `relative_folder` ("" for the project directory), or -1
    // when it cannot be opened (the file is then reached through its whole path).
    int open(std::string_view relative_folder) {
        if (!fd_ || relative_folder != folder_) {
            folder_.assign(relative_folder);
            const std::filesystem::path path = folder_.empty() ? root_ : root_ / folder_;
            files::SystemResult<files::UniqueFd> opened =
                files::open_retrying(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            fd_ = opened.ok() ? std::move(opened).value() : files::UniqueFd();
        }
        return fd_.get();
    }

private:
    const std::filesystem::path& root_;
    std::string folder_;
    files::UniqueFd fd_;
};

}  // namespace

Result<std::vector<std::string>> collect_project_files(std::string_view project_dir) {
    VESK_TRY_ASSIGN(std::vector<KeptFile> kept, walk_project_files(project_dir));
    std::vector<std::string> out;
    out.reserve(kept.size());
    for (KeptFile& file : kept) out.push_back(std::move(file.relative));
    return out;
}

Result<std::string> fingerprint_project_files(std::string_view project_dir, const facts::EvaluateRequest& request) {
    VESK_TRY_ASSIGN(std::vector<KeptFile> files, walk_project_files(project_dir));
    sort_project_files(files);

    const std::filesystem::path root{std::string(project_dir)};
    FolderCursor folders(root);
    digest::Sha256 hasher;
    std::vector<char> buffer(kReadChunk);
    for (const KeptFile& file : files) {
        const std::string& relative = file.relative;
        const std::size_t slash = relative.rfind('/');
        const std::string_view folder = slash == std::string::npos ? std::string_view() : std::string_view(relative).substr(0, slash);
        const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
        const int folder_fd = folders.open(folder);
        auto full = [&] { return root / relative; };

        // Only regular files are read: a pipe, socket or device named like a project
        // file would block the walk or never end, so it is left out like any other
        // file the walk does not keep.
        struct stat st {};
        if (!file.known_regular) {
            const int looked = folder_fd >= 0 ? ::fstatat(folder_fd, name.c_str(), &st, 0) : ::stat(full().c_str(), &st);
            if (looked != 0) return file_error(full(), files::errno_text(errno));
            if (!S_ISREG(st.st_mode)) continue;
        }
        constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
        files::SystemResult<files::UniqueFd> opened = folder_fd >= 0
                                                          ? files::openat_retrying(folder_fd, name.c_str(), kFlags)
                                                          : files::open_retrying(full().c_str(), kFlags);
        if (!opened.ok()) return file_error(full(), opened.error().text);
        const int fd = opened->get();
        if (::fstat(fd, &st) != 0) return file_error(full(), files::errno_text(errno));
        if (!S_ISREG(st.st_mode)) continue;  // replaced since it was looked at

        if (unicode::is_valid_utf8(relative)) hasher.update(relative);
        else hasher.update(utf8_lossy(relative));
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n > 0) {
                hasher.update(buffer.data(), static_cast<std::size_t>(n));
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                return file_error(full(), files::errno_text(errno));
            }
        }
    }
    const digest::Sha256Bytes seed = hasher.finish();
    return finish_project_fingerprint(
        std::string_view(reinterpret_cast<const char*>(seed.data()), seed.size()), request);
}

Result<std::string> finish_project_fingerprint(std::string_view seed, const facts::EvaluateRequest& request) {
    digest::Sha256 hasher;
    hasher.update(seed);
    std::string text;
    text += '[';
    facts::write_declaration_list(request.public_enums, text);
    text += ',';
    facts::write_declaration_list(request.public_constants, text);
    text += ',';
    facts::write_sql_test_fact_list(request.sql_tests, text);
    text += ',';
    facts::write_sql_scenario_fact_list(request.sql_scenarios, text);
    text += ']';
    hasher.update(text);
    return hasher.finish_hex();
}

}  // namespace vesk::engine
