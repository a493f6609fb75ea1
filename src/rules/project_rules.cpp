// The project-level checks: domain layout and declaration containers first, then the
// SQL test and scenario files. They run once per evaluation and never fail.

#include "src/rules/model_rules.hpp"

namespace vesk::rules {

std::vector<facts::Fault> evaluate_project_rules(const facts::SelectedRuleMap& /*selected*/,
                                                 const facts::EvaluateRequest& /*request*/) {
    // Placeholder: the project-level rules are being written.
    return {};
}

}  // namespace vesk::rules
