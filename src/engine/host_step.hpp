#pragma once
// Runs the custom host when a custom rule is selected and checks its reply.

#include <vector>

#include "platform/base/result.hpp"
#include "src/engine/types.hpp"
#include "src/facts/fault.hpp"
#include "src/facts/request.hpp"

namespace vesk::engine {

// The host's faults (empty, and nothing started, when no custom rule is selected).
Result<std::vector<facts::Fault>> run_custom_rules(const facts::EvaluateRequest& request,
                                                   const SelectedRuleMap& selected);

}  // namespace vesk::engine
