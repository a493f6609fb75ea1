#pragma once
// The three rules that look at the whole request rather than at one model. They run
// inside the model checks, with the first model in relative_path order only, and
// append their faults in the order they meet their causes; none of them fails.

#include <vector>

#include "src/config/records.hpp"
#include "src/facts/fault.hpp"
#include "src/facts/request.hpp"
#include "src/facts/results.hpp"
#include "src/facts/selected_rules.hpp"

namespace vesk::rules {

// QVRTH101: every enum declaration (the public ones, then each model's in request
// order) whose members repeat an earlier declaration's, naming the most recent such one.
void check_duplicate_enums(const facts::EvaluateRequest& request, const facts::RuleMetadata& rule,
                           std::vector<facts::Fault>& faults);

// QVRTH201: every public enum and constant file that is not at role folder / one of
// `domains` / file.
void check_declaration_domain_placement(const facts::EvaluateRequest& request, const std::vector<std::string>& domains,
                                        const facts::RuleMetadata& rule, std::vector<facts::Fault>& faults);

// QVRTX201: every selected custom rule with fewer harness test cases than required.
void check_custom_rule_harness_cases(const std::vector<facts::CustomRule>& custom_rules,
                                     const config::ThresholdMap& thresholds, const facts::SelectedRuleMap& selected,
                                     const facts::RuleMetadata& rule, std::vector<facts::Fault>& faults);

}  // namespace vesk::rules
