#pragma once
// The rule-ignore index: each configured rule ignore's compiled path patterns, and
// for each finding code the ignores whose selectors cover it.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "policy/repository_paths.hpp"
#include "policy/src/lifecycle/_helpers/suppressions/exact_suppressions.hpp"

namespace vesk::policy {

struct RuleIgnoreIndex {
    std::vector<PathPatternSet> ignores;          // one per rule ignore, in configuration order
    TextMap<std::vector<std::size_t>> by_code;     // ignore numbers covering the code, ascending
};

// Appends one rule ignore (its compiled patterns) as the next ignore number, and
// lists that number for every code of `codes` that some selector covers (begins
// with the selector's bytes). `codes` are the distinct codes the index will be asked
// about; listing the same code twice is harmless. Returns the ignore's number.
std::size_t add_rule_ignore(RuleIgnoreIndex& index, PathPatternSet patterns,
                            std::span<const std::string> selectors, std::span<const std::string> codes);

// True when the path matches the set: the whole path against any of its patterns.
bool rule_ignore_matches_path(const PathPatternSet& patterns, std::string_view path);

// True when some ignore listed for the code matches the path; the ignores are tried
// in ascending order and the first match answers.
bool rule_ignores_match(const RuleIgnoreIndex& index, std::string_view code, std::string_view path);

}  // namespace vesk::policy
