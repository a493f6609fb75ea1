#include "src/config/loader.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <vector>

#include "platform/base/echo.hpp"
#include "platform/files/file_io.hpp"
#include "platform/json/record.hpp"
#include "platform/unicode/utf8.hpp"
#include "src/config/records_json.hpp"
#include "src/config/validate.hpp"

namespace vesk::config {

namespace {

constexpr std::string_view kNotRegularFile = "not a regular file";

// A NUL in the path is written "\0": the system would see the path only up to it.
Error load_failure(std::string_view path, std::string_view cause) {
    std::string message = "could not load vesk config from ";
    append_echo(message, path, {.nul = NulForm::Escaped});
    message += ": ";
    message += cause;
    return make_error(std::move(message));
}

// Reads a whole file. On failure, the system's error text.
//
// Only a regular file is read (a folder fails in the read with the system's text). A
// pipe with no writer would block the open and a device such as /dev/zero never ends,
// so anything else is refused with kNotRegularFile; the open does not wait for a pipe.
Result<std::string> read_whole_file(const std::string& path) {
    files::SystemResult<files::UniqueFd> opened =
        files::open_retrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (!opened.ok()) return make_error(std::move(opened).error().text);
    const files::UniqueFd& fd = opened.value();
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return make_error(files::errno_text(errno));
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return make_error(std::string(kNotRegularFile));
    std::string data;
    const std::size_t size = S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    if (files::SystemStatus read = files::read_to_end(fd.get(), data, size); !read.ok())
        return make_error(std::move(read).error().text);
    return data;
}

// The keys each table entry of a list key must hold: the record's required keys in
// declared order.
template <class R>
std::vector<std::string_view> required_keys() {
    using Info = json::RecordInfo<R>;
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < Info::size; ++i)
        if (Info::required_mask & (std::uint64_t{1} << i)) out.push_back(Info::keys[i]);
    return out;
}

Status check_entry_keys(toml::Node table, std::string_view list_key, const std::vector<std::string_view>& keys) {
    const auto list = table.find(list_key);
    if (!list || !list->is_array()) return {};
    for (std::size_t i = 0; i < list->size(); ++i) {
        const toml::Node entry = list->child(i);
        if (!entry.is_table()) continue;  // its shape is the reader's business
        for (const std::string_view key : keys) {
            if (!entry.find(key)) {
                std::string message = "vesk.";
                message += list_key;
                message += '.';
                message += key;
                message += " must be a non-empty value";
                return make_error(std::move(message));
            }
        }
    }
    return {};
}

}  // namespace

std::string project_file_path(std::string_view project_dir) {
    std::string path(project_dir);
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path += kProjectFileName;
    return path;
}

Result<VeskConfig> config_from_project_document(const toml::Document& document) {
    // The `vesk` table; without one, the default configuration.
    const auto vesk = document.root().find("vesk");
    if (!vesk) {
        VeskConfig config = make_default_vesk_config();
        VESK_TRY_STATUS(validate_config(config));
        return config;
    }
    if (!vesk->is_table()) return make_error("vesk must be a table");

    // Keys outside the record, all of them, sorted.
    std::vector<std::string_view> unknown;
    for (std::size_t i = 0; i < vesk->size(); ++i) {
        const std::string& key = vesk->key(i);
        if (!json::match_field<VeskConfig>(key).ok()) unknown.push_back(key);
    }
    if (!unknown.empty()) {
        std::sort(unknown.begin(), unknown.end(), [](std::string_view a, std::string_view b) { return a.compare(b) < 0; });
        return make_error("unknown vesk config keys: " + echo_joined(unknown, ", "));
    }

    // Required keys of the table entries of the four entry lists.
    VESK_TRY_STATUS(check_entry_keys(*vesk, "rule_exceptions", required_keys<RuleException>()));
    VESK_TRY_STATUS(check_entry_keys(*vesk, "rule_ignores", required_keys<RuleIgnore>()));
    VESK_TRY_STATUS(check_entry_keys(*vesk, "select_star_allow", required_keys<SelectStarAllow>()));
    VESK_TRY_STATUS(check_entry_keys(*vesk, "threshold_overrides", required_keys<ThresholdOverride>()));

    // The record itself, read from the table.
    auto config = read_vesk_config_toml(*vesk);
    if (!config.ok()) return make_error("invalid vesk config: " + config.error());

    // The one validation every configuration passes.
    VESK_TRY_STATUS(validate_config(config.value()));
    return config;
}

Result<std::string> load_project_config(std::string_view project_dir) {
    try {
        // The project file in the project directory.
        const std::string path = project_file_path(project_dir);
        if (files::holds_nul(path)) return load_failure(path, files::kNulPathCause);

        // Its text, which must be UTF-8.
        auto text = read_whole_file(path);
        if (!text.ok()) return load_failure(path, text.error());
        if (!unicode::is_valid_utf8(text.value())) return load_failure(path, "stream did not contain valid UTF-8");

        // Parsed as TOML.
        toml::Document document;
        if (auto parsed = toml::parse_into(text.value(), document); !parsed.ok())
            return load_failure(path, parsed.error().display);

        // The configuration it holds, validated.
        auto config = config_from_project_document(document);
        if (!config.ok()) return std::move(config).take_error();

        // Written back as the configuration's JSON text.
        return vesk_config_to_json(config.value());
    } catch (const std::bad_alloc&) {
        return make_error("could not load vesk config: out of memory");
    }
}

}  // namespace vesk::config
