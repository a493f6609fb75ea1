#pragma once
// The project-level checks, run once per evaluation before any model: the domain
// layout (which ends with the declaration containers), then the SQL unit-test and
// scenario files. None of them can fail; a rule runs only when its code is selected.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/config/records.hpp"
#include "src/facts/fault.hpp"
#include "src/facts/request.hpp"
#include "src/facts/selected_rules.hpp"

namespace vesk::rules {

// QVRTR500-QVRTR503, then the declaration container faults.
std::vector<facts::Fault> evaluate_domain_layout_rules(const facts::SelectedRuleMap& selected,
                                                       const facts::EvaluateRequest& request);

// QVRTH301-QVRTH305 over the scope index's declarations.
std::vector<facts::Fault> evaluate_declaration_container_rules(const facts::SelectedRuleMap& selected,
                                                               const facts::EvaluateRequest& request);

// QVRTT001-QVRTT004 and QVRTT101.
std::vector<facts::Fault> evaluate_sql_test_rules(const facts::SelectedRuleMap& selected,
                                                  const facts::EvaluateRequest& request);

// ---- Layout resolution ---------------------------------------------------------------

// One reading of a model path: "models/" + domain root + "/" + level + "/" + owner
// directories + "/" + file.
struct LayoutCandidate {
    std::string domain_root;
    std::string level;
    std::vector<std::string_view> owner_path;  // views into the model's path
};

struct LayoutResolution {
    enum class Kind { Resolved, Unresolved, Ambiguous };
    Kind kind = Kind::Unresolved;
    LayoutCandidate candidate;        // when resolved
    // When ambiguous: "{root} at {level}" in candidate order, for at most the first
    // kMaxListedCandidates candidates, and how many candidates there are in all.
    std::vector<std::string> labels;
    std::size_t candidate_count = 0;
};

// Each label of an ambiguous model is as long as its path, and a path of n segments
// can have n candidates, so listing them all would make a message quadratic in the
// path's length; beyond this many the message names the rest by their number. A valid
// configuration matches at most one level at each position (no level repeats or
// extends another), so only a path holding more than this many level folders reaches
// the limit; every real path is listed in full.
inline constexpr std::size_t kMaxListedCandidates = 64;

// Splits a text at every "/" (empty pieces kept).
std::vector<std::string_view> split_segments(std::string_view text);

LayoutResolution resolve_model_layout(std::string_view relative_path,
                                      const std::vector<std::vector<std::string_view>>& levels,
                                      const std::vector<std::vector<std::string_view>>& domain_roots);

// ---- SQL test text helpers -----------------------------------------------------------

// The canonical label: lower-cased, alphanumeric runs joined with single "_".
std::string normalize_test_label(std::string_view text);
bool is_normalized_label(std::string_view text);
// Holds "__" with both sides around the first one non-empty and normalized.
bool is_subject_behavior(std::string_view text);
// A label of "test", "case", "works", "basic", "scenario" or "case_" and ASCII digits.
bool is_generic_case_label(std::string_view text);

// A threshold by its exact name, or the default when the configuration lacks it.
std::uint32_t threshold_or(const config::VeskConfig& config, std::string_view name, std::uint32_t fallback);

// The selected entry of a code, or null.
const facts::RuleMetadata* selected_rule(const facts::SelectedRuleMap& selected, std::string_view code);

// A project-level fault: no source position, so line 1 and column 1.
facts::Fault make_project_fault(const facts::RuleMetadata& rule, std::string_view path, std::string message,
                                std::string remediation);

}  // namespace vesk::rules
