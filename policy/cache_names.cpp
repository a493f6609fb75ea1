#include "policy/cache_names.hpp"

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstring>

#include "platform/base/echo.hpp"
#include "platform/digest/sha256.hpp"

namespace vesk::policy {
namespace {

std::atomic<std::uint64_t> next_thread_number{1};

constexpr std::string_view kThreadIdOpen = "ThreadId(";
constexpr std::string_view kTempExtension = ".tmp";

char* write_text(char* to, std::string_view text) noexcept {
    std::memcpy(to, text.data(), text.size());
    return to + text.size();
}

// A number has room for its 20 digits wherever it is written.
char* write_number(char* to, std::uint64_t n) noexcept { return std::to_chars(to, to + 20, n).ptr; }

// "ThreadId(" number ")" at `to`.
char* write_thread_id(char* to, std::uint64_t thread_number) noexcept {
    to = write_number(write_text(to, kThreadIdOpen), thread_number);
    *to++ = ')';
    return to;
}

std::uint64_t nanos_now() { return nanos_since_unix_epoch(std::chrono::system_clock::now()); }

std::uint32_t current_pid() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace

void CacheFileName::set(std::string_view text) {
    // One digest state per thread, reused: a one-shot digest would set one up per name.
    thread_local digest::Sha256 hasher;
    hasher.update(text);
    char* const end = digest::write_hex(hasher.finish(), text_);
    std::memcpy(end, kExtension.data(), kExtension.size() + 1);  // with the NUL after it
}

std::string cache_file_name(std::string_view text) { return std::string(CacheFileName(text).view()); }

std::filesystem::path cache_file_path(const std::filesystem::path& folder, std::string_view text) {
    return folder / CacheFileName(text).view();
}

std::uint64_t current_thread_number() {
    thread_local const std::uint64_t number = next_thread_number.fetch_add(1, std::memory_order_relaxed);
    return number;
}

std::string current_thread_id_text() {
    char text[kThreadIdOpen.size() + 20 + 1];
    return std::string(text, write_thread_id(text, current_thread_number()));
}

std::uint64_t nanos_since_unix_epoch(std::chrono::system_clock::time_point now) noexcept {
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    return nanos < 0 ? 0 : static_cast<std::uint64_t>(nanos);
}

char* write_cache_temp_suffix(char* to, std::uint32_t pid, std::uint64_t thread_number, std::uint64_t nanos) noexcept {
    to = write_number(to, pid);
    *to++ = '-';
    to = write_thread_id(to, thread_number);
    *to++ = '-';
    to = write_number(to, nanos);
    return write_text(to, kTempExtension);
}

std::string cache_temp_suffix(std::uint32_t pid, std::uint64_t thread_number, std::uint64_t nanos) {
    char text[kMaxCacheTempSuffix];
    return std::string(text, write_cache_temp_suffix(text, pid, thread_number, nanos));
}

const char* CacheTempName::make(const CacheFileName& file, std::uint32_t pid) {
    return make(file, pid, current_thread_number(), nanos_now());
}

const char* CacheTempName::make(const CacheFileName& file, std::uint32_t pid, std::uint64_t thread_number,
                                std::uint64_t nanos) noexcept {
    char* at = write_text(text_, file.digits());
    *at++ = '.';
    at = write_cache_temp_suffix(at, pid, thread_number, nanos);
    *at = '\0';
    size_ = static_cast<std::size_t>(at - text_);
    return text_;
}

std::filesystem::path cache_temp_path(const std::filesystem::path& cache_file) {
    std::filesystem::path name = cache_file.filename();
    name.replace_extension();  // "<64 digits>.json" -> "<64 digits>"
    std::string text = name.string();
    text += '.';
    const std::size_t stem = text.size();
    text.resize(stem + kMaxCacheTempSuffix);
    char* const end = write_cache_temp_suffix(text.data() + stem, current_pid(), current_thread_number(), nanos_now());
    text.resize(static_cast<std::size_t>(end - text.data()));
    return cache_file.parent_path() / text;
}

PolicyError cache_error(const std::filesystem::path& path, const std::error_code& error) {
    return cache_error(path, error.message());
}

PolicyError cache_error(const std::filesystem::path& path, std::string_view message) {
    std::string text = echo(path.native(), {.nul = NulForm::Escaped});
    text += ": ";
    text += message;
    return PolicyError(error::Cache{std::move(text)});
}

}  // namespace vesk::policy
