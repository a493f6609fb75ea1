// Helpers shared by the project-level checks.

#include "platform/unicode/label.hpp"
#include "src/rules/project/project.hpp"

namespace vesk::rules {

// Splits at every slash and keeps empty pieces: "a//b/" gives "a", "", "b", "", and empty text
// gives one empty segment. The views point into `text`, so it must outlive the result.
std::vector<std::string_view> split_segments(std::string_view text) {
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = text.find('/', start);
        if (slash == std::string_view::npos) {
            segments.push_back(text.substr(start));
            return segments;
        }
        segments.push_back(text.substr(start, slash - start));
        start = slash + 1;
    }
}

// An absent name gives `fallback`, but a configured value, zero included, is returned as it
// stands.
std::uint32_t threshold_or(const config::VeskConfig& config, std::string_view name, std::uint32_t fallback) {
    const auto found = config.thresholds.find(std::string(name));
    return found == config.thresholds.end() ? fallback : found->second;
}

// Null means the code is not selected.
const facts::RuleMetadata* selected_rule(const facts::SelectedRuleMap& selected, std::string_view code) {
    const auto found = selected.find(code);
    return found == selected.end() ? nullptr : found->second;
}

facts::Fault make_project_fault(const facts::RuleMetadata& rule, std::string_view path, std::string message,
                                std::string remediation) {
    facts::Fault fault;
    fault.code = rule.code;
    fault.path = std::string(path);
    fault.line = 1;
    fault.column = 1;
    fault.message = std::move(message);
    fault.remediation = std::move(remediation);
    return fault;
}

std::string normalize_test_label(std::string_view text) { return unicode::normalize_label(text); }

bool is_normalized_label(std::string_view text) { return normalize_test_label(text) == text; }

// Splits at the first "__". For example, "orders__drops_nulls" gives subject "orders" and behavior
// "drops_nulls". Both parts must be non-empty and unchanged by normalization.
bool is_subject_behavior(std::string_view text) {
    const std::size_t split = text.find("__");
    if (split == std::string_view::npos) return false;
    const std::string_view subject = text.substr(0, split);
    const std::string_view behavior = text.substr(split + 2);
    return !subject.empty() && !behavior.empty() && is_normalized_label(subject) && is_normalized_label(behavior);
}

// Judged on the normalized label. "case_" followed only by digits counts as generic, so "case_12"
// is generic and "case_1a" is not.
bool is_generic_case_label(std::string_view text) {
    const std::string label = normalize_test_label(text);
    if (label == "test" || label == "case" || label == "works" || label == "basic" || label == "scenario") return true;
    if (label.rfind("case_", 0) != 0) return false;
    for (std::size_t i = 5; i < label.size(); ++i) {
        if (label[i] < '0' || label[i] > '9') return false;
    }
    return true;
}

}  // namespace vesk::rules
