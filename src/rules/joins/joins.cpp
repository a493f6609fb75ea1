// QVRTJ001 (comma joins), QVRTJ101 (joins without a constraining condition) and
// QVRTJ002 (cross joins): per SELECT, at its SELECT keyword, in the order met.

#include "src/rules/_helpers/check/model_check.hpp"
#include "src/rules/analysis/select_analysis.hpp"
#include "src/rules/joins/rules.hpp"

namespace vesk::rules::checks {

Status joins(ModelCheck& check) {
    const facts::RuleMetadata* comma = check.rule("QVRTJ001");
    const facts::RuleMetadata* unconstrained = check.rule("QVRTJ101");
    const facts::RuleMetadata* cross = check.rule("QVRTJ002");
    // The join rules read no comparison. The decision rules, which run later, do: when
    // either of them is selected the analysis is made with comparisons once, for both.
    const bool decisions_follow = check.rule("QVRTH001") != nullptr || check.rule("QVRTH002") != nullptr;
    for (const SelectAnalysis& select : check.selects(/*with_comparisons=*/decisions_follow)) {
        if (select.from_count > 1 && comma != nullptr)
            check.faults.push_back(make_rule_fault(check.model(), *comma, select.position));
        for (JoinKind kind : select.join_kinds) {
            const facts::RuleMetadata* rule = nullptr;
            switch (kind) {
                case JoinKind::Unconstrained:
                case JoinKind::UnconditionalOn: rule = unconstrained; break;
                case JoinKind::Cross: rule = cross; break;
                case JoinKind::Constrained: break;
            }
            if (rule != nullptr) check.faults.push_back(make_rule_fault(check.model(), *rule, select.position));
        }
    }
    return {};
}

}  // namespace vesk::rules::checks
