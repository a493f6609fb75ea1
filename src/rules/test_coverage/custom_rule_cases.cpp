// Custom rules with fewer harness test cases than required (QVRTX201), with the first
// model: every selected custom rule, in request order.

#include <cstdint>
#include <string>

#include "src/rules/_helpers/check/support.hpp"
#include "src/rules/model_rules.hpp"
#include "src/rules/test_coverage/rules.hpp"

namespace vesk::rules::checks {

void x201(const ModelRuleContext& context, const facts::RuleMetadata& rule, std::vector<facts::Fault>& faults) {
    const std::uint32_t required = threshold_or(context.config.thresholds, "min_custom_rule_test_cases", 1);
    if (required == 0) return;  // 0 switches the rule off
    for (const facts::CustomRule& custom : context.request.custom_rules) {
        if (!context.selected.contains(custom.code) || custom.test_case_count >= required) continue;
        std::string message = "custom rule ";
        message += custom.code;
        message += " has ";
        message += std::to_string(custom.test_case_count);
        message += " harness cases; ";
        message += std::to_string(required);
        message += " required";
        faults.push_back(facts::Fault{rule.code, custom.source.value_or("vesk"),
                                      custom.source_line == 0 ? 1 : custom.source_line,
                                      custom.source_column == 0 ? 1 : custom.source_column, std::move(message),
                                      rule.remediation});
    }
}

}  // namespace vesk::rules::checks
