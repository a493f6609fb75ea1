// The minimum audits and unit tests a model needs (QVRTX001, QVRTX002): rules on facts
// the caller hands over with the model rather than on its SQL.

#include <cstdint>
#include <string>
#include <string_view>

#include "src/rules/_helpers/check/model_check.hpp"
#include "src/rules/test_coverage/rules.hpp"

namespace vesk::rules::checks {
namespace {

// The required count of a coverage threshold for this model: the global value (1 when
// absent), replaced by every matching override that names the threshold, so the last
// such override wins.
std::uint32_t required_count(const ModelCheck& check, const std::string& threshold) {
    const config::ThresholdMap& thresholds = check.context.config.thresholds;
    const auto global = thresholds.find(threshold);
    std::uint32_t required = global == thresholds.end() ? 1 : global->second;
    for (const ThresholdOverrideMatcher& matcher : check.context.threshold_overrides) {
        const auto named = matcher.thresholds.find(threshold);
        if (named == matcher.thresholds.end()) continue;
        if (matcher.paths.is_match(check.model().relative_path)) required = named->second;
    }
    return required;
}

struct CoverageRule {
    std::string_view code;
    const char* threshold;
    std::uint32_t facts::Model::*counted;
    std::string_view noun;  // "model orders has 0 audits; 1 required"
};

void check_coverage(ModelCheck& check, const CoverageRule& coverage) {
    const facts::RuleMetadata* rule = check.rule(coverage.code);
    if (rule == nullptr) return;
    const facts::Model& model = check.model();
    const std::uint32_t required = required_count(check, coverage.threshold);
    const std::uint32_t counted = model.*coverage.counted;
    if (counted >= required) return;
    const std::string counted_text = std::to_string(counted);
    const std::string required_text = std::to_string(required);
    std::string message;
    message.reserve(6 + model.name.size() + 5 + counted_text.size() + 1 + coverage.noun.size() + 2 +
                    required_text.size() + 9);
    message += "model ";
    message += model.name;
    message += " has ";
    message += counted_text;
    message += ' ';
    message += coverage.noun;
    message += "; ";
    message += required_text;
    message += " required";
    check.faults.push_back(make_rule_fault_with_message(model, *rule, std::nullopt, std::move(message)));
}

}  // namespace

Status x001(ModelCheck& check) {
    check_coverage(check, {"QVRTX001", "min_audits_per_model", &facts::Model::declared_audit_count, "audits"});
    return {};
}

Status x002(ModelCheck& check) {
    check_coverage(check, {"QVRTX002", "min_tests_per_model", &facts::Model::targeting_test_count, "tests"});
    return {};
}

}  // namespace vesk::rules::checks
