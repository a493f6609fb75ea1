#pragma once
// The layers family (QVRTL..., QVRTR...): a model's name, folder and the layers it reads
// from (names.cpp), per model; the domain layout of the models' paths (layout.cpp), per
// project.

#include "src/rules/rule.hpp"

namespace vesk::rules {
namespace checks {
Status l001(ModelCheck& check);
Status l101(ModelCheck& check);
Status r001(ModelCheck& check);
Status r002(ModelCheck& check);
Status r201(ModelCheck& check);
Status r301(ModelCheck& check);
Status r401(ModelCheck& check);
void r500(ProjectCheck& check);
void r501(ProjectCheck& check);
void r502(ProjectCheck& check);
void r503(ProjectCheck& check);
}  // namespace checks

inline constexpr Rule kLayersRules[] = {
    each_model("QVRTL001", Gate::Always, checks::l001),
    each_model("QVRTL101", Gate::Always, checks::l101),
    each_model("QVRTR001", Gate::Always, checks::r001),
    each_model("QVRTR002", Gate::Always, checks::r002),
    each_model("QVRTR201", Gate::Always, checks::r201),
    each_model("QVRTR301", Gate::Always, checks::r301),
    each_model("QVRTR401", Gate::Always, checks::r401),
    per_project("QVRTR500", checks::r500),
    per_project("QVRTR501", checks::r501),
    per_project("QVRTR502", checks::r502),
    per_project("QVRTR503", checks::r503),
};

}  // namespace vesk::rules
