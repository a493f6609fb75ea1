#include "src/engine/fingerprints.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/base/echo.hpp"
#include "platform/digest/sha256.hpp"
#include "platform/files/file_io.hpp"
#include "platform/unicode/utf8.hpp"
#include "src/config/records_json.hpp"
#include "src/facts/model_json.hpp"
#include "src/facts/results_json.hpp"
#include "src/facts/sql_tests_json.hpp"

namespace vesk::engine {

namespace {

constexpr std::string_view kSkippedDirectory = "target";
constexpr std::size_t kReadChunk = 1 << 18;

Error directory_error(std::string_view cause) {
    std::string message = "could not read vesk project directory: ";
    message += cause;
    return make_error(std::move(message));
}

Error entry_error(int code) { return make_error("could not read vesk project entry: " + files::errno_text(code)); }

// The kept file's path as walked (the project directory joined with its relative
// path), repeated as every input is (platform/base/echo.hpp) and with invalid UTF-8
// replaced, since messages must be text.
Error file_error(const std::filesystem::path& path, std::string_view cause) {
    std::string message = "could not fingerprint vesk project file ";
    message += utf8_lossy(echo(path.native()));
    message += ": ";
    message += cause;
    return make_error(std::move(message));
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

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int kFileFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
constexpr std::size_t kListingBuffer = 1 << 15;

// Folders this close to the project directory keep their descriptor while the walk is
// below them. A deeper folder gives it up when the walk enters one of its subfolders
// and opens itself again, relative to the nearest folder above that kept its own, when
// the walk comes back; a folder whose path from that one would pass kReopenBytes keeps
// its descriptor instead. So a tree of any depth is walked with a bounded number of
// descriptors per path byte, and no path handed to the system is longer than about
// kReopenBytes plus one name, far below the system's path limit.
constexpr std::size_t kHeldDepth = 32;
constexpr std::size_t kReopenBytes = 512;

struct FolderId {
    dev_t device;
    ino_t inode;
    friend bool operator==(const FolderId&, const FolderId&) = default;
};

struct FolderIdHash {
    std::size_t operator()(const FolderId& id) const noexcept {
        return std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(id.inode) * 0x9e3779b97f4a7c15ull ^
                                          static_cast<std::uint64_t>(id.device));
    }
};

struct Entry {
    std::string name;
    unsigned char type;  // d_type: DT_UNKNOWN when the file system does not say
};

// One folder on the current path of the walk.
struct Frame {
    files::UniqueFd fd;  // open while the walk is in this folder; see kHeldDepth
    FolderId id;
    std::size_t path_length = 0;  // length of its relative path ("" for the project directory)
    std::size_t keeper = 0;       // the nearest frame at or above it that keeps its descriptor
    std::vector<Entry> entries;   // in name order
    std::size_t next = 0;
};

// Lists an opened folder without "." and "..", its entries in name order (bytewise).
Status list_folder(int fd, std::vector<Entry>& entries, std::vector<char>& buffer) {
    for (;;) {
        const ssize_t n = ::getdents64(fd, buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return entry_error(errno);
        }
        for (ssize_t pos = 0; pos < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + pos);
            pos += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") continue;
            entries.push_back(Entry{std::string(name), entry->d_type});
        }
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return {};
}

// The kernel's file systems that describe the running system rather than hold files
// (/proc, /sys and their kin). Their folders are webs of links back into the whole
// machine, and some never stop changing, so the walk never enters one.
bool on_system_file_system(int fd) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0) return false;
    switch (static_cast<std::uint32_t>(info.f_type)) {
        case 0x00009fa0u:  // proc
        case 0x62656572u:  // sysfs
        case 0x64626720u:  // debugfs
        case 0x74726163u:  // tracefs
        case 0x0027e0ebu:  // cgroup
        case 0x63677270u:  // cgroup2
        case 0x73636673u:  // securityfs
        case 0xcafe4a11u:  // bpf
        case 0x6165676cu:  // pstore
        case 0x62656570u:  // configfs
        case 0x00001cd1u:  // devpts
        case 0x42494e4du:  // binfmt_misc
        case 0x65735546u:  // fusectl
            return true;
        default:
            return false;
    }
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

// A name the walk keeps that is not a folder, as the walk hands it on.
struct KeptEntry {
    enum class Known {
        Regular,  // a regular file, from the listing or from following its link
        Other,    // something else: a pipe, a socket, a device
        Failed,   // its status could not be read (error): a link loop, say
    };
    int folder_fd;              // the folder that holds it
    const char* name;           // its name there
    std::string_view relative;  // its path relative to the project directory
    Known known;
    int error;
};

// A link whose status cannot be read because its target does not exist (editors keep
// such links while a file is open) names no project file.
bool is_dangling_link(int folder_fd, const Entry& entry, int error) {
    if (error != ENOENT && error != ENOTDIR) return false;
    if (entry.type == DT_LNK) return true;
    struct stat own {};
    return ::fstatat(folder_fd, entry.name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
}

// The walk under project_dir, depth first, each folder's entries in name order, so the
// kept names reach `visit` (Status(const KeptEntry&)) in project_path_less order.
// Links are followed; each folder (known by device and inode) is entered at most once,
// under the first of its paths in that order; folders named "target" and folders on
// the system's own file systems are not entered; a link to nothing is passed over.
template <class Visit>
Status walk_project(std::string_view project_dir, const InterruptCheck& interrupted, Visit&& visit) {
    if (files::holds_nul(project_dir)) return directory_error(files::kNulPathCause);
    const std::string root(project_dir);
    std::vector<char> listing(kListingBuffer);
    std::unordered_set<FolderId, FolderIdHash> entered;
    std::vector<Frame> stack;
    std::string path;  // the top folder's relative path

    {
        if (interrupt_requested(interrupted)) return make_error(std::string(kInterruptedMessage));
        files::SystemResult<files::UniqueFd> opened = files::open_retrying(root.c_str(), kFolderFlags);
        if (!opened.ok()) return directory_error(opened.error().text);
        struct stat st {};
        if (::fstat(opened->get(), &st) != 0) return directory_error(files::errno_text(errno));
        Frame top;
        top.fd = std::move(opened).value();
        top.id = FolderId{st.st_dev, st.st_ino};
        entered.insert(top.id);
        VESK_TRY_STATUS(list_folder(top.fd.get(), top.entries, listing));
        stack.push_back(std::move(top));
    }

    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.entries.size()) {
            stack.pop_back();
            if (stack.empty()) break;
            Frame& parent = stack.back();
            path.resize(parent.path_length);
            if (!parent.fd) {
                // Opened again below the folder that kept its descriptor, and checked to
                // be the folder the walk left.
                const Frame& keeper = stack[parent.keeper];
                const std::size_t from = keeper.path_length == 0 ? 0 : keeper.path_length + 1;
                const std::string below = path.substr(from);
                files::SystemResult<files::UniqueFd> opened =
                    files::openat_retrying(keeper.fd.get(), below.c_str(), kFolderFlags);
                if (!opened.ok()) return directory_error(opened.error().text);
                struct stat st {};
                if (::fstat(opened->get(), &st) != 0) return directory_error(files::errno_text(errno));
                if (!(FolderId{st.st_dev, st.st_ino} == parent.id))
                    return directory_error("a folder was moved while the project was walked");
                parent.fd = std::move(opened).value();
            }
            continue;
        }
        const Entry& entry = frame.entries[frame.next++];
        if (entry.name == kSkippedDirectory) continue;  // a folder skipped, or a file without extension
        const int folder_fd = frame.fd.get();
        const bool kept = kept_extension(entry.name);

        // What the entry names, links followed: the listing's type, or one status call
        // for a link or a file system that does not say.
        unsigned char type = entry.type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(folder_fd, entry.name.c_str(), &st, 0) == 0) {
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_FIFO;
            } else {
                const int error = errno;
                if (!kept || is_dangling_link(folder_fd, entry, error)) continue;
                const std::size_t length = path.size();
                if (!path.empty()) path += '/';
                path += entry.name;
                Status visited = visit(KeptEntry{folder_fd, entry.name.c_str(), path, KeptEntry::Known::Failed, error});
                path.resize(length);
                VESK_TRY_STATUS(std::move(visited));
                continue;
            }
        }

        if (type != DT_DIR) {
            if (!kept) continue;
            const std::size_t length = path.size();
            if (!path.empty()) path += '/';
            path += entry.name;
            Status visited = visit(KeptEntry{folder_fd, entry.name.c_str(), path,
                                             type == DT_REG ? KeptEntry::Known::Regular : KeptEntry::Known::Other, 0});
            path.resize(length);
            VESK_TRY_STATUS(std::move(visited));
            continue;
        }

        if (interrupt_requested(interrupted)) return make_error(std::string(kInterruptedMessage));
        files::SystemResult<files::UniqueFd> opened = files::openat_retrying(folder_fd, entry.name.c_str(), kFolderFlags);
        if (!opened.ok()) return directory_error(opened.error().text);
        struct stat st {};
        if (::fstat(opened->get(), &st) != 0) return directory_error(files::errno_text(errno));
        const FolderId id{st.st_dev, st.st_ino};
        if (!entered.insert(id).second) continue;
        if (id.device != frame.id.device && on_system_file_system(opened->get())) continue;

        Frame child;
        child.fd = std::move(opened).value();
        child.id = id;
        child.path_length = path.size() + (path.empty() ? 0 : 1) + entry.name.size();
        const std::size_t index = stack.size();
        if (index < kHeldDepth) {
            child.keeper = index;
        } else {
            const Frame& keeper = stack[frame.keeper];
            const std::size_t from = keeper.path_length == 0 ? 0 : keeper.path_length + 1;
            child.keeper = child.path_length - from > kReopenBytes ? index : frame.keeper;
        }
        VESK_TRY_STATUS(list_folder(child.fd.get(), child.entries, listing));
        if (frame.keeper != index - 1) frame.fd.reset();
        if (!path.empty()) path += '/';
        path += entry.name;
        stack.push_back(std::move(child));  // invalidates `frame` and `entry`
    }
    return {};
}

// Hashes each kept file as the walk reaches it: its relative path, then its bytes.
class FileDigest {
public:
    explicit FileDigest(std::string_view project_dir) : root_(std::string(project_dir)), buffer_(kReadChunk) {}

    Status operator()(const KeptEntry& entry) {
        // Only regular files are read: a pipe, socket or device named like a project
        // file would block the walk or never end, so it is left out like any other
        // file the walk does not keep.
        if (entry.known == KeptEntry::Known::Other) return {};
        if (entry.known == KeptEntry::Known::Failed) return failure(entry, files::errno_text(entry.error));
        files::SystemResult<files::UniqueFd> opened = files::openat_retrying(entry.folder_fd, entry.name, kFileFlags);
        if (!opened.ok()) return failure(entry, opened.error().text);
        const int fd = opened->get();
        struct stat st {};
        if (::fstat(fd, &st) != 0) return failure(entry, files::errno_text(errno));
        if (!S_ISREG(st.st_mode)) return {};  // replaced since it was listed

        if (unicode::is_valid_utf8(entry.relative)) hasher_.update(entry.relative);
        else hasher_.update(utf8_lossy(entry.relative));
        // The first read asks for one byte more than the file's size, so a short answer
        // once that size is reached is its end and a small file takes one read. A file
        // that grew, or whose size says nothing (as on /proc), is read on to its end,
        // unless it runs on so far past its size that it is taken for one that never
        // ends (a link to /proc/self/pagemap, say).
        const auto size = static_cast<std::uint64_t>(st.st_size);
        std::size_t want = size < buffer_.size() ? static_cast<std::size_t>(size) + 1 : buffer_.size();
        std::uint64_t total = 0;
        for (;;) {
            const ssize_t n = ::read(fd, buffer_.data(), want);
            if (n > 0) {
                total += static_cast<std::uint64_t>(n);
                if (total - std::min(total, size) > files::kReadPastSizeAllowance)
                    return failure(entry, files::errno_text(EFBIG));
                hasher_.update(buffer_.data(), static_cast<std::size_t>(n));
                if (static_cast<std::size_t>(n) < want && total >= size) break;
                want = buffer_.size();
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                return failure(entry, files::errno_text(errno));
            }
        }
        return {};
    }

    digest::Sha256Bytes finish() { return hasher_.finish(); }

private:
    Error failure(const KeptEntry& entry, std::string_view cause) const {
        return file_error(root_ / std::string(entry.relative), cause);
    }

    std::filesystem::path root_;
    digest::Sha256 hasher_;
    std::vector<char> buffer_;
};

}  // namespace

Result<std::vector<std::string>> collect_project_files(std::string_view project_dir,
                                                       const InterruptCheck& interrupted) {
    std::vector<std::string> out;
    VESK_TRY_STATUS(walk_project(project_dir, interrupted, [&out](const KeptEntry& entry) -> Status {
        out.emplace_back(entry.relative);
        return {};
    }));
    return out;
}

Result<std::string> fingerprint_project_files(std::string_view project_dir, const facts::EvaluateRequest& request,
                                              const InterruptCheck& interrupted) {
    FileDigest files(project_dir);
    VESK_TRY_STATUS(walk_project(project_dir, interrupted, files));
    const digest::Sha256Bytes seed = files.finish();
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
