#pragma once
// Rule selection: selector groups sort the catalogue's rules into tiers, and the
// configuration's `select` and `ignore` pick the rules an evaluation runs.
//
// A selector covers a rule when the rule's code begins with it (bytes, case matters)
// and names the rule when it equals the code. Custom rules that are not enabled by
// default are selected only by name.

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/result.hpp"
#include "policy/rule_codes.hpp"
#include "src/engine/types.hpp"

namespace vesk::engine {

// The selector groups, always taken in this order; their names appear in diagnostics.
struct SelectorGroups {
    std::span<const std::string> select;
    std::span<const std::string> warn;
    std::span<const std::string> ignore;
};

// Each tier in catalogue order, holding a rule at most once.
struct RuleTiers {
    Selection blocking;
    Selection warning;
    Selection ignored;
};

using TierResolution = std::variant<RuleTiers, policy::SelectorDiagnostic>;

// Checks the groups ("select", "warn", "ignore"), builds the three tiers and checks
// that no implementation is listed twice. The first failure is the diagnostic.
TierResolution resolve_rule_tiers(std::span<const facts::RuleMetadata* const> rules, const SelectorGroups& groups,
                                  const policy::RuleNamespaces& namespaces);

// "malformed vesk rule selector: {}", "vesk rule selector matches no rules: {}", or
// "invalid vesk policy: {debug text}" for every other kind.
std::string selection_error_message(const policy::SelectorDiagnostic& diagnostic);

// The selected rules of the catalogue for `select` and `ignore`, in catalogue order.
// When `select` alone selects a custom rule and names no "QVRTX201", "QVRTX201" (the
// custom rules' test coverage) is selected as well, unless `ignore` removes it.
Result<Selection> select_rules(const Catalogue& catalogue, std::span<const std::string> select,
                               std::span<const std::string> ignore);

// The core of selected_codes_json: the selected codes of a rule-resolution request as
// a compact JSON array of strings.
Result<std::string> selected_codes_for_request(std::string_view request_text);

}  // namespace vesk::engine
