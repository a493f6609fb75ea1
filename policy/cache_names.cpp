#include "policy/cache_names.hpp"

#include <unistd.h>

#include <atomic>

#include "platform/base/echo.hpp"
#include "platform/digest/sha256.hpp"

namespace vesk::policy {
namespace {

std::atomic<std::uint64_t> next_thread_number{1};

}  // namespace

std::string cache_file_name(std::string_view text) { return digest::sha256_hex(text) + ".json"; }

std::filesystem::path cache_file_path(const std::filesystem::path& folder, std::string_view text) {
    return folder / cache_file_name(text);
}

std::string current_thread_id_text() {
    thread_local const std::uint64_t number = next_thread_number.fetch_add(1, std::memory_order_relaxed);
    return "ThreadId(" + std::to_string(number) + ")";
}

std::uint64_t nanos_since_unix_epoch(std::chrono::system_clock::time_point now) noexcept {
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    return nanos < 0 ? 0 : static_cast<std::uint64_t>(nanos);
}

std::string cache_temp_suffix(std::uint32_t pid, std::string_view thread_id_text, std::uint64_t nanos) {
    std::string out = std::to_string(pid);
    out += '-';
    out += thread_id_text;
    out += '-';
    out += std::to_string(nanos);
    out += ".tmp";
    return out;
}

std::filesystem::path cache_temp_path(const std::filesystem::path& cache_file) {
    const std::string suffix =
        cache_temp_suffix(static_cast<std::uint32_t>(::getpid()), current_thread_id_text(),
                          nanos_since_unix_epoch(std::chrono::system_clock::now()));
    std::filesystem::path name = cache_file.filename();
    name.replace_extension();  // "<64 digits>.json" -> "<64 digits>"
    return cache_file.parent_path() / (name.string() + "." + suffix);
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
