#pragma once
// The hygiene family (QVRTH...): named enum and constant decisions (decisions.cpp), per
// model; duplicate enums and declaration placement (declarations.cpp), with the first
// model; the declaration containers (containers.cpp), per project.

#include "src/rules/rule.hpp"

namespace vesk::rules {
namespace checks {
Status decisions(ModelCheck& check);
void h101(const ModelRuleContext& context, const facts::RuleMetadata& rule, std::vector<facts::Fault>& faults);
void h201(const ModelRuleContext& context, const facts::RuleMetadata& rule, std::vector<facts::Fault>& faults);
void h301(ProjectCheck& check);
void h302(ProjectCheck& check);
void h303(ProjectCheck& check);
void h304(ProjectCheck& check);
void h305(ProjectCheck& check);
}  // namespace checks

inline constexpr Rule kHygieneRules[] = {
    each_model("QVRTH001", Gate::Always, checks::decisions),
    each_model("QVRTH002", Gate::Always, checks::decisions),
    with_first_model("QVRTH101", checks::h101),
    with_first_model("QVRTH201", checks::h201),
    // Within one role container a generic bucket name is reported before the
    // container's size, so QVRTH304 runs before QVRTH303.
    per_project("QVRTH301", checks::h301),
    per_project("QVRTH302", checks::h302),
    per_project("QVRTH304", checks::h304),
    per_project("QVRTH303", checks::h303),
    per_project("QVRTH305", checks::h305),
};

}  // namespace vesk::rules
