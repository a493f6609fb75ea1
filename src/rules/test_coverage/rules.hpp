#pragma once
// The tests family (QVRTX...): the audits and unit tests a model needs (coverage.cpp),
// per model and only for a model that does more than pass a dependency through; the
// harness cases of custom rules (custom_rule_cases.cpp), with the first model.

#include "src/rules/rule.hpp"

namespace vesk::rules {
namespace checks {
Status x001(ModelCheck& check);
Status x002(ModelCheck& check);
void x201(const ModelRuleContext& context, const facts::RuleMetadata& rule, std::vector<facts::Fault>& faults);
}  // namespace checks

inline constexpr Rule kTestCoverageRules[] = {
    each_model("QVRTX001", Gate::NotPassthrough, checks::x001),
    each_model("QVRTX002", Gate::NotPassthrough, checks::x002),
    with_first_model("QVRTX201", checks::x201),
};

}  // namespace vesk::rules
