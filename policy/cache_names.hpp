#pragma once
// Names of the per-model cache files and of the temporary files written beside them,
// and the error that every cache input or output failure becomes.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "policy/errors.hpp"

namespace vesk::policy {

// The lowercase hexadecimal SHA-256 of the text's bytes (no encoding, no trimming)
// followed by ".json": 69 characters.
std::string cache_file_name(std::string_view text);

// `folder` joined with cache_file_name(text). Never fails.
std::filesystem::path cache_file_path(const std::filesystem::path& folder, std::string_view text);

// The calling thread's id text, "ThreadId(" number ")": the number is unique within
// the process for its whole life (threads are numbered from 1 in the order they
// first ask) and is never reused.
std::string current_thread_id_text();

// Whole nanoseconds from the Unix epoch to `now`; 0 when `now` lies before it.
std::uint64_t nanos_since_unix_epoch(std::chrono::system_clock::time_point now) noexcept;

// "{pid}-{thread id text}-{nanoseconds}.tmp".
std::string cache_temp_suffix(std::uint32_t pid, std::string_view thread_id_text, std::uint64_t nanos);

// The temporary file for `cache_file`: in the same folder, its name the cache file's
// name with the extension (".json") replaced by "." and cache_temp_suffix of the
// current process, thread and system-clock time. Unique per process, thread and
// moment, so two writers of one model never share a temporary file. Never fails.
std::filesystem::path cache_temp_path(const std::filesystem::path& cache_file);

// `Cache` holding "{path}: {message}", shown as "cache operation failed: ...", the path
// quoted as platform/base/echo.hpp says.
PolicyError cache_error(const std::filesystem::path& path, const std::error_code& error);
PolicyError cache_error(const std::filesystem::path& path, std::string_view message);

}  // namespace vesk::policy
