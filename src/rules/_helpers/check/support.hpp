#pragma once
// What every rule check uses: the selected-rule and threshold look-ups, and the fault
// builders (the catalogue's texts or a message of the rule's own, on a path, at a
// source position or at line 1, column 1).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/config/records.hpp"
#include "src/facts/fault.hpp"
#include "src/facts/model.hpp"
#include "src/facts/results.hpp"
#include "src/facts/selected_rules.hpp"
#include "src/rules/analysis/position.hpp"

namespace vesk::rules {

// The catalogue entry of `code` when it is selected, else null.
inline const facts::RuleMetadata* selected_rule(const facts::SelectedRuleMap& selected, std::string_view code) {
    const auto found = selected.find(code);
    return found == selected.end() ? nullptr : found->second;
}

// A threshold by its exact name, or `fallback` when the configuration lacks it.
inline std::uint32_t threshold_or(const config::ThresholdMap& thresholds, std::string_view name,
                                  std::uint32_t fallback) {
    const auto found = thresholds.find(std::string(name));
    return found == thresholds.end() ? fallback : found->second;
}

// A fault of `rule` at `position` (line 1, column 1 without one), with the catalogue's
// message and remediation, on the model's path.
facts::Fault make_rule_fault(const facts::Model& model, const facts::RuleMetadata& rule,
                             std::optional<Position> position);

// make_rule_fault with its message replaced, and its remediation too when one is given.
facts::Fault make_rule_fault_with_message(const facts::Model& model, const facts::RuleMetadata& rule,
                                          std::optional<Position> position, std::string message,
                                          std::optional<std::string> remediation = std::nullopt);

// A fault of `rule` with exactly these texts on `path`, at line 1, column 1.
facts::Fault make_fault(const facts::RuleMetadata& rule, std::string_view path, std::string message,
                        std::string remediation);

}  // namespace vesk::rules
