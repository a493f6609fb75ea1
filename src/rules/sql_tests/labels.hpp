#pragma once
// The labels of SQL test and scenario names.

#include <string>
#include <string_view>

namespace vesk::rules {

// The canonical label: lower-cased, alphanumeric runs joined with single "_".
std::string normalize_test_label(std::string_view text);
bool is_normalized_label(std::string_view text);
// Holds "__" with both sides around the first one non-empty and normalized.
bool is_subject_behavior(std::string_view text);
// A label of "test", "case", "works", "basic", "scenario" or "case_" and ASCII digits.
bool is_generic_case_label(std::string_view text);

}  // namespace vesk::rules
