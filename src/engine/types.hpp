#pragma once
// What one evaluation passes between its steps. The catalogue owns the rule entries;
// the selection and the selected-rule map only point into it, so the catalogue must
// outlive both (it lives for the whole call).

#include <map>
#include <string_view>
#include <vector>

#include "src/facts/results.hpp"
#include "src/facts/selected_rules.hpp"

namespace vesk::engine {

// Every rule the call can select: the built-in rules and the request's custom rules,
// in ascending code order.
using Catalogue = std::vector<facts::RuleMetadata>;

// The selected rules, in catalogue order.
using Selection = std::vector<const facts::RuleMetadata*>;

using facts::SelectedRuleMap;

}  // namespace vesk::engine
