// Rules on facts the caller hands over with the model rather than on its SQL: column
// names that promise a type (QVRTN001-QVRTN003), and the minimum audits and unit
// tests a model needs (QVRTX001, QVRTX002).

#include <cstdint>
#include <string>
#include <string_view>

#include "src/rules/models/blocks.hpp"

namespace vesk::rules::blocks {
namespace {

// ASCII letters only: a type's other bytes stand as written.
std::string ascii_upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

struct TypeCheck {
    std::string_view code;
    std::string_view promise;  // what the name implies, as the message says it
};

constexpr TypeCheck kBoolean{"QVRTN001", "BOOLEAN"};
constexpr TypeCheck kTimestamp{"QVRTN002", "a timestamp"};
constexpr TypeCheck kDate{"QVRTN003", "DATE"};

// The rule a column breaks, or null. Names compare byte for byte without folding, and
// the first family a name belongs to decides, so is_closed_at is only a boolean name.
const TypeCheck* broken_type_rule(std::string_view name, std::string_view upper_type) {
    if (name.size() < 3) return nullptr;
    if (name.starts_with("is_") || (name.size() >= 4 && (name.starts_with("has_") || name.starts_with("can_"))))
        return upper_type == "BOOLEAN" ? nullptr : &kBoolean;
    if (name.ends_with("_at") || name.ends_with("_ts") || (name.size() >= 10 && name.ends_with("_timestamp")))
        return upper_type.find("TIMESTAMP") != std::string_view::npos ? nullptr : &kTimestamp;
    if (name.size() >= 5 && name.ends_with("_date")) return upper_type == "DATE" ? nullptr : &kDate;
    return nullptr;
}

// The required count of a coverage threshold for this model: the global value (1 when
// absent), replaced by every matching override that names the threshold, so the last
// such override wins.
std::uint32_t required_count(const ModelCheck& check, const std::string& threshold) {
    const auto& thresholds = check.context.config.thresholds;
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
    std::string message = "model ";
    message += model.name;
    message += " has ";
    message += std::to_string(counted);
    message += ' ';
    message += coverage.noun;
    message += "; ";
    message += std::to_string(required);
    message += " required";
    check.faults.push_back(make_rule_fault_with_message(model, *rule, std::nullopt, std::move(message)));
}

}  // namespace

Status column_types(ModelCheck& check) {
    for (const facts::Column& column : check.model().columns) {
        const std::string upper_type = ascii_upper(column.type);
        const TypeCheck* broken = broken_type_rule(column.name, upper_type);
        if (broken == nullptr) continue;
        std::string message = "column ";
        message += column.name;
        message += " implies ";
        message += broken->promise;
        message += " but is typed ";
        message += upper_type;
        const facts::RuleMetadata* rule = check.rule(broken->code);
        if (rule == nullptr) continue;  // that family's rule is not selected
        check.faults.push_back(make_rule_fault_with_message(check.model(), *rule, std::nullopt, std::move(message)));
    }
    return {};
}

Status x001(ModelCheck& check) {
    check_coverage(check, {"QVRTX001", "min_audits_per_model", &facts::Model::declared_audit_count, "audits"});
    return {};
}

Status x002(ModelCheck& check) {
    check_coverage(check, {"QVRTX002", "min_tests_per_model", &facts::Model::targeting_test_count, "tests"});
    return {};
}

}  // namespace vesk::rules::blocks
