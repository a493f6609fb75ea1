#pragma once
// The structure family (QVRTS...): comment placement and CTE names (comments.cpp), the
// shape of a model's CTEs and terminal SELECT (ctes.cpp). Per model, in this order.

#include "src/rules/rule.hpp"

namespace vesk::rules {
namespace checks {
Status s000_commented_code(ModelCheck& check);
Status s001(ModelCheck& check);
Status s002(ModelCheck& check);
Status s101(ModelCheck& check);
Status s201(ModelCheck& check);  // the only check that can fail: a select_star_allow glob that does not compile
Status s202(ModelCheck& check);
Status s301(ModelCheck& check);
Status s302(ModelCheck& check);
Status s401(ModelCheck& check);
Status s501_cte_names(ModelCheck& check);
}  // namespace checks

inline constexpr Rule kStructureRules[] = {
    each_model("QVRTS000", Gate::Always, checks::s000_commented_code),
    each_model("QVRTS001", Gate::Always, checks::s001),
    each_model("QVRTS002", Gate::Always, checks::s002),
    each_model("QVRTS101", Gate::Always, checks::s101),
    each_model("QVRTS201", Gate::Always, checks::s201),
    each_model("QVRTS202", Gate::Always, checks::s202),
    each_model("QVRTS301", Gate::Always, checks::s301),
    each_model("QVRTS302", Gate::Always, checks::s302),
    each_model("QVRTS401", Gate::Always, checks::s401),
    each_model("QVRTS501", Gate::Always, checks::s501_cte_names),
};

}  // namespace vesk::rules
