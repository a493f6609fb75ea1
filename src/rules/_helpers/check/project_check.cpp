/*
 * Runs one family's selected project-level rules on one shared run, so every rule reuses the view
 * the first one built, then returns their faults ordered by unit.
 */
#include "src/rules/_helpers/check/project_check.hpp"

#include <algorithm>

namespace vesk::rules {

std::vector<facts::Fault> evaluate_family_project_rules(std::span<const Rule> family,
                                                        const facts::SelectedRuleMap& selected,
                                                        const facts::EvaluateRequest& request) {
    ProjectFamilyRun run;
    for (const Rule& rule : family) {
        if (rule.runs != RunsWith::Project) continue;
        const facts::RuleMetadata* entry = selected_rule(selected, rule.code);
        if (entry == nullptr) continue;
        ProjectCheck check(request, selected, *entry, run);
        rule.project(check);
    }
    // Stable, so faults of one unit keep the order they were added: rule declaration order, then
    // each rule's own order.
    std::stable_sort(run.faults.begin(), run.faults.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<facts::Fault> faults;
    faults.reserve(run.faults.size());
    for (auto& [unit, fault] : run.faults) faults.push_back(std::move(fault));
    return faults;
}

}  // namespace vesk::rules
