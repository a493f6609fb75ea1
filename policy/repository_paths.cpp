#include "policy/repository_paths.hpp"

#include <cstring>
#include <vector>

namespace vesk::policy {
namespace {

bool is_ascii_letter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool is_repository_path(std::string_view text) noexcept {
    if (text.empty() || text.front() == '/') return false;
    // The lifecycle asks this of every distinct fault path, so the bytes are searched
    // with memchr (a word or more at a time) rather than one by one.
    if (std::memchr(text.data(), '\\', text.size()) != nullptr || std::memchr(text.data(), '\0', text.size()) != nullptr)
        return false;
    // A drive prefix: the first component begins with a letter and ":".
    if (text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':') return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = text.find('/', start);
        const std::string_view component =
            text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (component.empty() || component == "." || component == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

PolicyStatus validate_repository_path(std::string_view text) {
    if (is_repository_path(text)) return {};
    return PolicyError(error::InvalidRepositoryPath{std::string(text)});
}

std::string path_pattern_glob_text(std::string_view pattern) {
    if (pattern.find('/') != std::string_view::npos || pattern == "**") return std::string(pattern);
    std::string text = "**/";
    text += pattern;
    return text;
}

PolicyResult<PathPattern> compile_path_pattern(std::string_view pattern) {
    auto invalid = [&] { return PolicyError(error::InvalidPathPattern{std::string(pattern)}); };
    if (!is_repository_path(pattern)) return invalid();
    auto compiled = glob::Glob::compile(path_pattern_glob_text(pattern), glob::Options{.literal_separator = true});
    if (!compiled.ok()) return invalid();
    return std::move(compiled).value();
}

PolicyResult<PathPatternSet> compile_path_patterns(std::span<const std::string> patterns) {
    std::vector<PathPattern> globs;
    globs.reserve(patterns.size());
    for (const std::string& pattern : patterns) {
        auto compiled = compile_path_pattern(pattern);
        if (!compiled.ok()) return std::move(compiled).take_error();
        globs.push_back(std::move(compiled).value());
    }
    auto set = glob::GlobSet::build(globs);
    if (!set.ok()) {
        std::string joined;
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            if (i) joined += ", ";
            joined += patterns[i];
        }
        return PolicyError(error::InvalidPathPattern{std::move(joined)});
    }
    return std::move(set).value();
}

}  // namespace vesk::policy
