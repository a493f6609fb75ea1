#pragma once
// The joins family (QVRTJ...): comma joins, joins without a constraining condition and
// cross joins, per SELECT (joins.cpp). One check for the three codes, per model.

#include "src/rules/rule.hpp"

namespace vesk::rules {
namespace checks {
Status joins(ModelCheck& check);
}  // namespace checks

inline constexpr Rule kJoinsRules[] = {
    each_model("QVRTJ001", Gate::Always, checks::joins),
    each_model("QVRTJ101", Gate::Always, checks::joins),
    each_model("QVRTJ002", Gate::Always, checks::joins),
};

}  // namespace vesk::rules
