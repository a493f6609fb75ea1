#pragma once

#include <map>
#include <string_view>

#include "src/facts/results.hpp"

namespace vesk::facts {

// The rules one evaluation selected, by code in bytewise order. Built once per
// evaluation and lent unchanged to the custom host step and every check; the keys and
// entries point into the call's catalogue, which outlives the map.
using SelectedRuleMap = std::map<std::string_view, const RuleMetadata*>;

}  // namespace vesk::facts
