// The project-level checks: each family's project-level rules, family by family in
// the registry's order (the domain layout, the declaration containers, then the SQL
// test and scenario files). They run once per evaluation and never fail.

#include <iterator>

#include "src/rules/_helpers/check/project_check.hpp"
#include "src/rules/model_rules.hpp"
#include "src/rules/registry.hpp"

namespace vesk::rules {

std::vector<facts::Fault> evaluate_project_rules(const facts::SelectedRuleMap& selected,
                                                 const facts::EvaluateRequest& request) {
    std::vector<facts::Fault> faults;
    for (std::span<const Rule> family : kRuleFamilies) {
        std::vector<facts::Fault> found = evaluate_family_project_rules(family, selected, request);
        std::move(found.begin(), found.end(), std::back_inserter(faults));
    }
    return faults;
}

}  // namespace vesk::rules
