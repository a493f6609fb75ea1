#pragma once
// The one validation of a configuration, run after every read (project file or
// request) and before anything uses it. It changes nothing: it accepts the record or
// returns the message of the first check that fails, which callers pass on unchanged.
//
// Checks, in this order:
//   1. layout.levels is not empty;
//   2. each level is a normalized relative path, then not a repeat of an earlier level;
//   3. no level lies inside another ("a" and "a/b");
//   4.-5. the same two for layout.domain_roots (which may be empty);
//   6. sql_tests.pipeline_directory is a normalized relative path;
//   7. every name of `thresholds` (in key order) is one of the ten threshold names;
//   8. every threshold override has paths, thresholds and a non-blank reason, sets only
//      min_tests_per_model and min_audits_per_model, and every path is a non-blank glob
//      that compiles ("*" also matching "/");
//   9. the rule namespaces are built;
//  10. every selector of `select`, then of `ignore`, is a rule selector;
//  11. every key of `rule_options` (in key order) is an exact rule code;
//  12. every rule exception has non-blank fields and an exact rule code;
//  13. every rule ignore has rules, paths and a non-blank reason, and its rules are
//      selectors;
//  14. every select-star allowance has paths and a non-blank reason.
//
// "Blank" means nothing is left once Unicode White_Space is trimmed from both ends;
// trimming is used for that test only, and every other test and message sees the text
// exactly as configured.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/glob/glob.hpp"
#include "src/config/records.hpp"

namespace vesk::config {

Status validate_config(const VeskConfig& config);

// The compiled path globs of each threshold override, in configuration order.
using ThresholdOverrideGlobs = std::vector<std::vector<glob::Glob>>;

// validate_config, handing back the threshold-override globs it compiles to check
// them, so that the rules build their matchers without compiling the patterns again.
Result<ThresholdOverrideGlobs> validate_config_keeping_override_globs(const VeskConfig& config);

// The ten names `thresholds` may hold, and the two a threshold override may set.
bool is_threshold_name(std::string_view name) noexcept;
bool is_threshold_override_name(std::string_view name) noexcept;

// The glob options of threshold-override (and select-star) patterns: case-sensitive,
// "*" and "?" also match "/", no backslash escape.
inline constexpr glob::Options kModelPathGlobOptions{.literal_separator = false};

// A normalized relative path, tested on the text as configured: not blank; no "\";
// no "//"; no "/" at the end; its first "/"-separated segment does not end with ":";
// no "/" at the start and no ASCII letter followed by ":" at the start; no ".."
// component, and a first component other than ".". A "." component after the first is
// allowed, and so are blanks at either end.
bool is_normalized_relative_path(std::string_view text) noexcept;

// Succeeds for a normalized relative path, else fails with
// "{list_path} entries must be normalized project-relative paths".
Status check_normalized_relative_path(std::string_view entry, std::string_view list_path);

// Fails with "{list_path} entries must not overlap: {earlier}, {later}" for the first
// pair (i < j, in the order i then j) where one entry is the other followed by "/"
// and more. Equal entries do not overlap.
Status check_paths_disjoint(std::span<const std::string> entries, std::string_view list_path);

// "invalid vesk threshold override path {path}: {glob error}"
std::string format_override_glob_error(std::string_view path, std::string_view glob_error);

bool contains_backslash(std::string_view text) noexcept;

}  // namespace vesk::config
