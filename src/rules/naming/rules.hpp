#pragma once
// The naming family (QVRTN...): column names that promise a type (column_types.cpp).
// One check for the three codes, per model.

#include "src/rules/rule.hpp"

namespace vesk::rules {
namespace checks {
Status column_types(ModelCheck& check);
}  // namespace checks

inline constexpr Rule kNamingRules[] = {
    each_model("QVRTN001", Gate::Always, checks::column_types),
    each_model("QVRTN002", Gate::Always, checks::column_types),
    each_model("QVRTN003", Gate::Always, checks::column_types),
};

}  // namespace vesk::rules
