#include "src/config/validate.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/base/echo.hpp"
#include "platform/unicode/white_space.hpp"
#include "policy/rule_codes.hpp"

namespace vesk::config {

namespace {

constexpr std::array<std::string_view, 10> kThresholdNames = {
    "max_subdomain_depth",          "min_shared_owner_prefix_directories", "max_role_container_depth",
    "max_macro_container_files",    "max_enum_container_files",            "max_constant_container_files",
    "min_shared_container_prefix_files", "min_custom_rule_test_cases",     "min_tests_per_model",
    "min_audits_per_model",
};

bool is_ascii_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

Error fail(std::string message) { return make_error(std::move(message)); }

// Step 2 or 4: every entry a normalized path, and no entry a repeat of an earlier one.
Status check_entries(const std::vector<std::string>& entries, std::string_view list_path,
                     std::string_view duplicate_prefix) {
    std::unordered_set<std::string_view> seen;
    seen.reserve(entries.size());
    for (const std::string& entry : entries) {
        VESK_TRY_STATUS(check_normalized_relative_path(entry, list_path));
        if (!seen.insert(entry).second) return fail(std::string(duplicate_prefix) + echo(entry));
    }
    return {};
}

}  // namespace

bool is_threshold_name(std::string_view name) noexcept {
    return std::find(kThresholdNames.begin(), kThresholdNames.end(), name) != kThresholdNames.end();
}

bool is_threshold_override_name(std::string_view name) noexcept {
    return name == "min_tests_per_model" || name == "min_audits_per_model";
}

bool contains_backslash(std::string_view text) noexcept { return text.find('\\') != std::string_view::npos; }

bool is_normalized_relative_path(std::string_view text) noexcept {
    if (unicode::is_blank(text)) return false;
    if (contains_backslash(text)) return false;
    if (text.find("//") != std::string_view::npos) return false;
    if (text.back() == '/') return false;  // not empty: not blank
    const std::string_view first_segment = text.substr(0, text.find('/'));
    if (!first_segment.empty() && first_segment.back() == ':') return false;
    if (text.front() == '/') return false;
    if (text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':') return false;
    std::size_t start = 0;
    bool first = true;
    for (;;) {
        const std::size_t slash = text.find('/', start);
        const std::string_view component =
            text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (component == "..") return false;
        if (first && component == ".") return false;
        first = false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

Status check_normalized_relative_path(std::string_view entry, std::string_view list_path) {
    if (is_normalized_relative_path(entry)) return {};
    std::string message(list_path);
    message += " entries must be normalized project-relative paths";
    return fail(std::move(message));
}

Status check_paths_disjoint(std::span<const std::string> entries, std::string_view list_path) {
    // Two entries overlap when one is a proper prefix of the other ending just before a
    // "/". Rather than compare every pair, look up each entry's "/"-bounded prefixes
    // among the entries; the reported pair is the smallest (i, j) by i, then j, exactly
    // as a walk over all pairs in that order would find first.
    std::unordered_map<std::string_view, std::vector<std::size_t>> positions;
    positions.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) positions[entries[i]].push_back(i);

    std::optional<std::pair<std::size_t, std::size_t>> best;
    auto consider = [&](std::size_t i, std::size_t j) {
        const std::pair<std::size_t, std::size_t> pair{i, j};
        if (!best || pair < *best) best = pair;
    };
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const std::string_view longer = entries[k];
        for (std::size_t slash = longer.find('/'); slash != std::string_view::npos; slash = longer.find('/', slash + 1)) {
            const auto found = positions.find(longer.substr(0, slash));
            if (found == positions.end()) continue;
            const std::vector<std::size_t>& shorter = found->second;  // ascending
            // Shorter entries before k pair as (shorter, k): the first of them is best.
            if (shorter.front() < k) consider(shorter.front(), k);
            // Shorter entries after k pair as (k, shorter): the first after k is best.
            const auto after = std::upper_bound(shorter.begin(), shorter.end(), k);
            if (after != shorter.end()) consider(k, *after);
        }
    }
    if (!best) return {};
    std::string message(list_path);
    message += " entries must not overlap: ";
    append_echo(message, entries[best->first]);
    message += ", ";
    append_echo(message, entries[best->second]);
    return fail(std::move(message));
}

std::string format_override_glob_error(std::string_view path, std::string_view glob_error) {
    std::string out = "invalid vesk threshold override path ";
    append_echo(out, path);
    out += ": ";
    out += glob_error;
    return out;
}

Status validate_config(const VeskConfig& config) {
    VESK_TRY_STATUS(validate_config_keeping_override_globs(config));
    return {};
}

Result<ThresholdOverrideGlobs> validate_config_keeping_override_globs(const VeskConfig& config) {
    // The layout: levels, then domain roots, each normalized, without repeats, and
    // none inside another.
    const LayoutConfig& layout = config.layout;
    if (layout.levels.empty()) return fail("vesk.layout.levels must contain at least one normalized relative path");
    VESK_TRY_STATUS(check_entries(layout.levels, "vesk.layout.levels", "duplicate vesk layout level: "));
    VESK_TRY_STATUS(check_paths_disjoint(layout.levels, "vesk.layout.levels"));
    VESK_TRY_STATUS(
        check_entries(layout.domain_roots, "vesk.layout.domain_roots", "duplicate vesk layout domain root: "));
    VESK_TRY_STATUS(check_paths_disjoint(layout.domain_roots, "vesk.layout.domain_roots"));

    // The SQL unit-test pipeline folder.
    if (!is_normalized_relative_path(config.sql_tests.pipeline_directory))
        return fail("vesk.sql_tests.pipeline_directory must be a normalized path relative to tests/unit");

    // Threshold names, in key order: the smallest unknown one is named.
    for (const auto& [name, value] : config.thresholds)
        if (!is_threshold_name(name)) return fail("unknown vesk thresholds: " + echo(name));

    // Threshold overrides: complete, setting only the two names an override may set,
    // and with paths that compile.
    ThresholdOverrideGlobs override_globs;
    override_globs.reserve(config.threshold_overrides.size());
    for (const ThresholdOverride& o : config.threshold_overrides) {
        if (o.paths.empty() || o.thresholds.empty() || unicode::is_blank(o.reason))
            return fail("vesk.threshold_overrides requires paths, thresholds, and reason");
        for (const auto& [name, value] : o.thresholds)
            if (!is_threshold_override_name(name)) return fail("unknown vesk threshold override: " + echo(name));
        std::vector<glob::Glob>& globs = override_globs.emplace_back();
        globs.reserve(o.paths.size());
        for (const std::string& path : o.paths) {
            if (unicode::is_blank(path)) return fail("vesk threshold override paths must be non-empty globs");
            auto compiled = glob::Glob::compile(path, kModelPathGlobOptions);
            if (!compiled.ok()) return fail(format_override_glob_error(path, compiled.error()));
            globs.push_back(std::move(compiled).value());
        }
    }

    // The rule namespaces every code and selector below is read in.
    auto namespaces = policy::validate_rule_namespaces(policy::kStandardNamespace, policy::kCustomNamespace);
    if (!namespaces.ok()) return std::move(namespaces).take_error();
    const policy::RuleNamespaces& ns = namespaces.value();

    // Selectors of `select`, then of `ignore`.
    for (const auto* list : {&config.select, &config.ignore})
        for (const std::string& selector : *list)
            if (!policy::is_rule_selector(ns, selector)) return fail("malformed vesk rule selector: " + echo(selector));

    // Rule codes of `rule_options`, in key order.
    for (const auto& [code, options] : config.rule_options)
        if (!policy::is_exact_rule_code(ns, code)) return fail("invalid vesk rule code: " + echo(code));

    // Rule exceptions: complete, each for one exact rule code.
    for (const RuleException& e : config.rule_exceptions) {
        if (unicode::is_blank(e.rule) || unicode::is_blank(e.path) || unicode::is_blank(e.reason))
            return fail("vesk.rule_exceptions fields must be non-empty strings");
        if (!policy::is_exact_rule_code(ns, e.rule)) return fail("invalid vesk rule code: " + echo(e.rule));
    }

    // Rule ignores: complete, with well-formed selectors.
    for (const RuleIgnore& ignore : config.rule_ignores) {
        if (ignore.rules.empty() || ignore.paths.empty() || unicode::is_blank(ignore.reason))
            return fail("vesk.rule_ignores requires rules, paths, and reason");
        for (const std::string& selector : ignore.rules)
            if (!policy::is_rule_selector(ns, selector)) return fail("malformed vesk rule selector: " + echo(selector));
    }

    // Select-star allowances: complete.
    for (const SelectStarAllow& allow : config.select_star_allow)
        if (allow.paths.empty() || unicode::is_blank(allow.reason))
            return fail("vesk.select_star_allow requires paths and reason");

    return override_globs;
}

}  // namespace vesk::config
