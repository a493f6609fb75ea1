// The project-level checks: domain layout and declaration containers first, then the
// SQL test and scenario files. They run once per evaluation and never fail.

#include <iterator>

#include "src/rules/model_rules.hpp"
#include "src/rules/project/project.hpp"

namespace vesk::rules {

std::vector<facts::Fault> evaluate_project_rules(const facts::SelectedRuleMap& selected,
                                                 const facts::EvaluateRequest& request) {
    std::vector<facts::Fault> faults = evaluate_domain_layout_rules(selected, request);
    std::vector<facts::Fault> tests = evaluate_sql_test_rules(selected, request);
    std::move(tests.begin(), tests.end(), std::back_inserter(faults));
    return faults;
}

}  // namespace vesk::rules
