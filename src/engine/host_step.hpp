#pragma once
// Runs the custom host when a custom rule is selected and checks its reply.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/interrupt.hpp"
#include "platform/base/result.hpp"
#include "platform/json/value.hpp"
#include "policy/errors.hpp"
#include "policy/lifecycle.hpp"
#include "src/facts/host_messages.hpp"
#include "src/engine/types.hpp"
#include "src/facts/fault.hpp"
#include "src/facts/request.hpp"

namespace vesk::engine {

// The host's faults (empty, and nothing started, when no custom rule is selected).
// `interrupted` is handed to the runner (see CustomHostInvocation).
Result<std::vector<facts::Fault>> run_custom_rules(const facts::EvaluateRequest& request,
                                                   const SelectedRuleMap& selected,
                                                   const InterruptCheck& interrupted = {});

// ---- The pieces ---------------------------------------------------------------------
// Messages of run_custom_rules: "selected custom vesk rules require a custom host",
// "custom vesk host payload must be an object", "invalid vesk lifecycle: {}" around
// every PolicyError of invoke_custom_host, and "custom vesk host returned a fault for
// unselected rule {}".

// The codes of the selected custom rules, in code order, as a JSON array of strings.
json::Value selected_custom_codes(const SelectedRuleMap& selected);

// A reply that passed every check.
struct CustomHostReply {
    std::uint32_t protocol = 0;
    std::string runtime_version;
    // The reply's messages, then the host's trimmed standard error when not empty.
    std::vector<std::string> messages;
    std::vector<facts::Fault> faults;  // in the reply's order
};

// Sends `request` (its canonical text becomes the invocation's standard input), runs
// the host and checks its exit and reply. Errors: IncompatibleProtocol, Message (blank
// runtime version, zero output limits), whatever run_custom_host gives, HostFailed
// (non-zero exit: the trimmed standard error or "process exited with {}"; or the
// reply's error), InvalidResponse, RuntimeVersionMismatch.
policy::PolicyResult<CustomHostReply> invoke_custom_host(const facts::CustomHostRequest& request,
                                                         policy::CustomHostInvocation invocation);

// "exit code: {decimal}", or "exit code: 0x{8 hex digits}" when the top bit is set.
std::string exit_status_text(std::int32_t code);

}  // namespace vesk::engine
