/*
 * Judges SQL test and scenario labels against their normalized form from the unicode label helper.
 * A label counts as normalized when normalizing leaves it unchanged, and a subject__behavior label
 * is split at its first "__".
 */
#include "src/rules/sql_tests/labels.hpp"

#include "platform/unicode/label.hpp"

namespace vesk::rules {

std::string normalize_test_label(std::string_view text) { return unicode::normalize_label(text); }

bool is_normalized_label(std::string_view text) { return normalize_test_label(text) == text; }

bool is_subject_behavior(std::string_view text) {
    const std::size_t split = text.find("__");
    if (split == std::string_view::npos) return false;
    const std::string_view subject = text.substr(0, split);
    const std::string_view behavior = text.substr(split + 2);
    return !subject.empty() && !behavior.empty() && is_normalized_label(subject) && is_normalized_label(behavior);
}

bool is_generic_case_label(std::string_view text) {
    const std::string label = normalize_test_label(text);
    if (label == "test" || label == "case" || label == "works" || label == "basic" || label == "scenario") return true;
    // Past the "case_" prefix, every remaining character must be an ASCII digit. So "case 12",
    // which normalizes to "case_12", is generic, while "case_a1" is not.
    if (label.rfind("case_", 0) != 0) return false;
    for (std::size_t i = 5; i < label.size(); ++i) {
        if (label[i] < '0' || label[i] > '9') return false;
    }
    return true;
}

}  // namespace vesk::rules
