#pragma once
// Names of the per-model cache files and of the temporary files written beside them,
// and the error that every cache input or output failure becomes. The names are built
// in place (CacheFileName, CacheTempName), without allocating, as the engine asks for
// them once a model; the string and path forms are built on the same writers.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "policy/errors.hpp"

namespace vesk::policy {

// The name of the cache file for a text: the 64 lowercase hexadecimal digits of the
// SHA-256 of the text's bytes (no encoding, no trimming), then ".json", followed by a
// NUL. The digest's state is one per thread, reused from name to name.
class CacheFileName {
public:
    static constexpr std::size_t kDigits = 64;
    static constexpr std::string_view kExtension = ".json";
    static constexpr std::size_t kSize = kDigits + kExtension.size();

    CacheFileName() = default;  // all NUL until set
    explicit CacheFileName(std::string_view text) { set(text); }
    void set(std::string_view text);

    const char* c_str() const noexcept { return text_; }
    std::string_view view() const noexcept { return {text_, kSize}; }
    std::string_view digits() const noexcept { return {text_, kDigits}; }

private:
    char text_[kSize + 1] = {};
};

// cache_file_name(text) is CacheFileName(text) as a string: 69 characters.
std::string cache_file_name(std::string_view text);

// `folder` joined with cache_file_name(text). Never fails.
std::filesystem::path cache_file_path(const std::filesystem::path& folder, std::string_view text);

// The calling thread's number: unique within the process for its whole life (threads
// are numbered from 1 in the order they first ask) and never reused.
std::uint64_t current_thread_number();

// The calling thread's id text, "ThreadId(" its number ")".
std::string current_thread_id_text();

// Whole nanoseconds from the Unix epoch to `now`; 0 when `now` lies before it.
std::uint64_t nanos_since_unix_epoch(std::chrono::system_clock::time_point now) noexcept;

// The temporary suffix "{pid}-ThreadId({thread})-{nanoseconds}.tmp", written at `to`,
// which has room for kMaxCacheTempSuffix bytes; returns its end.
inline constexpr std::size_t kMaxCacheTempSuffix = 10 + 1 + 9 + 20 + 1 + 1 + 20 + 4;
char* write_cache_temp_suffix(char* to, std::uint32_t pid, std::uint64_t thread_number, std::uint64_t nanos) noexcept;
std::string cache_temp_suffix(std::uint32_t pid, std::uint64_t thread_number, std::uint64_t nanos);

// The name of a temporary file for a cache file, built in place: the cache file's 64
// digits, "." and the temporary suffix, followed by a NUL.
class CacheTempName {
public:
    // The name for `file` written by the process `pid` (which the caller asks for once),
    // from the calling thread, at the system clock's time now.
    const char* make(const CacheFileName& file, std::uint32_t pid);
    const char* make(const CacheFileName& file, std::uint32_t pid, std::uint64_t thread_number,
                     std::uint64_t nanos) noexcept;

    const char* c_str() const noexcept { return text_; }
    std::string_view view() const noexcept { return {text_, size_}; }

private:
    char text_[CacheFileName::kDigits + 1 + kMaxCacheTempSuffix + 1] = {};
    std::size_t size_ = 0;
};

// The temporary file for `cache_file`: in the same folder, its name the cache file's
// name with the extension (".json") replaced by "." and the temporary suffix of the
// current process, thread and system-clock time. Unique per process, thread and
// moment, so two writers of one model never share a temporary file. Never fails.
std::filesystem::path cache_temp_path(const std::filesystem::path& cache_file);

// `Cache` holding "{path}: {message}", shown as "cache operation failed: ...", the path
// quoted as platform/base/echo.hpp says.
PolicyError cache_error(const std::filesystem::path& path, const std::error_code& error);
PolicyError cache_error(const std::filesystem::path& path, std::string_view message);

}  // namespace vesk::policy
