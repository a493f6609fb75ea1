#pragma once
// What every project-level rule check sees, and the driver of one family's
// project-level rules.
//
// A family's rules share one view of the request, built once for the family on first
// use (ProjectCheck::view). Each fault is tagged with the unit of that view it is about
// (a model, a container, a tree node...); the family's faults are listed unit by unit,
// and within one unit in the order the family declares its rules, whichever rule found
// them. A family whose rules each walk the whole request tags every fault alike.

#include <compare>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/facts/fault.hpp"
#include "src/facts/request.hpp"
#include "src/facts/results.hpp"
#include "src/facts/selected_rules.hpp"
#include "src/rules/_helpers/check/support.hpp"
#include "src/rules/rule.hpp"

namespace vesk::rules {

// Where in its family's walk of the request a fault belongs: faults sort by it, ties
// kept in the order found.
struct ProjectUnit {
    std::uint32_t phase = 0;
    std::uint64_t index = 0;
    friend auto operator<=>(const ProjectUnit&, const ProjectUnit&) = default;
};

// One family's run: its shared view and its tagged faults.
struct ProjectFamilyRun {
    std::shared_ptr<const void> view;
    const void* view_kind = nullptr;
    std::vector<std::pair<ProjectUnit, facts::Fault>> faults;
};

class ProjectCheck {
public:
    ProjectCheck(const facts::EvaluateRequest& request, const facts::SelectedRuleMap& selected,
                 const facts::RuleMetadata& rule, ProjectFamilyRun& run)
        : request(request), selected(selected), rule(rule), run_(run) {}

    const facts::EvaluateRequest& request;
    const facts::SelectedRuleMap& selected;
    const facts::RuleMetadata& rule;  // the catalogue entry of the running rule

    // The family's view of the request, built as View(request, selected) by the first
    // rule that asks.
    template <typename View>
    const View& view() {
        if (run_.view_kind != &kViewKind<View>) {
            run_.view = std::make_shared<const View>(request, selected);
            run_.view_kind = &kViewKind<View>;
        }
        return *static_cast<const View*>(run_.view.get());
    }

    // A fault of the running rule on `path`, at line 1, column 1.
    void add(ProjectUnit unit, std::string_view path, std::string message, std::string remediation) {
        run_.faults.emplace_back(unit, make_fault(rule, path, std::move(message), std::move(remediation)));
    }
    void add(ProjectUnit unit, facts::Fault fault) { run_.faults.emplace_back(unit, std::move(fault)); }

private:
    template <typename View>
    static constexpr char kViewKind = 0;
    ProjectFamilyRun& run_;
};

// The faults of the selected project-level rules of one family.
std::vector<facts::Fault> evaluate_family_project_rules(std::span<const Rule> family,
                                                        const facts::SelectedRuleMap& selected,
                                                        const facts::EvaluateRequest& request);

}  // namespace vesk::rules
