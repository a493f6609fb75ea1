#include "src/rules/_helpers/evaluation/model_check.hpp"

namespace vesk::rules {

// The same look-up as selected_rule: a code that is not selected gives null.
const facts::RuleMetadata* ModelCheck::rule(std::string_view code) const {
    const auto found = context.selected.find(code);
    return found == context.selected.end() ? nullptr : found->second;
}

facts::Fault make_rule_fault(const facts::Model& model, const facts::RuleMetadata& rule,
                             std::optional<Position> position) {
    const Position at = position.value_or(Position{});
    return facts::Fault{rule.code, model.relative_path, at.line, at.column, rule.message, rule.remediation};
}

facts::Fault make_rule_fault_with_message(const facts::Model& model, const facts::RuleMetadata& rule,
                                          std::optional<Position> position, std::string message,
                                          std::optional<std::string> remediation) {
    facts::Fault fault = make_rule_fault(model, rule, position);
    fault.message = std::move(message);
    // Without a remediation, the catalogue's remediation set by make_rule_fault stays.
    if (remediation) fault.remediation = std::move(*remediation);
    return fault;
}

facts::Fault make_fault(std::string code, std::string path, std::string message, std::string remediation) {
    // Fields go in the order code, path, line, column, message, remediation, as in
    // make_rule_fault.
    return facts::Fault{std::move(code), std::move(path), 1, 1, std::move(message), std::move(remediation)};
}

}  // namespace vesk::rules
