#include "src/engine/host_step.hpp"

#include <cstdio>
#include <utility>

#include "platform/base/echo.hpp"
#include "platform/unicode/white_space.hpp"
#include "src/engine/fingerprints.hpp"
#include "src/engine/lifecycle.hpp"
#include "src/facts/fault_json.hpp"
#include "src/facts/host_messages_json.hpp"

namespace vesk::engine {

namespace {

using policy::PolicyError;
using policy::PolicyResult;

PolicyError invalid_response(std::string text) {
    return PolicyError(policy::error::InvalidResponse{std::move(text)});
}

bool any_custom(const SelectedRuleMap& selected) {
    for (const auto& [code, rule] : selected) {
        if (rule->custom) return true;
    }
    return false;
}

}  // namespace

std::string exit_status_text(std::int32_t code) {
    const auto bits = static_cast<std::uint32_t>(code);
    if ((bits & 0x8000'0000u) == 0) return "exit code: " + std::to_string(bits);
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", bits);
    return std::string("exit code: 0x") + hex;
}

json::Value selected_custom_codes(const SelectedRuleMap& selected) {
    json::Array codes;
    for (const auto& [code, rule] : selected) {
        if (rule->custom) codes.emplace_back(std::string(code));
    }
    return json::Value(std::move(codes));
}

PolicyResult<CustomHostReply> invoke_custom_host(const facts::CustomHostRequest& request,
                                                 policy::CustomHostInvocation invocation) {
    if (request.protocol != facts::kCustomHostProtocol)
        return PolicyError(policy::error::IncompatibleProtocol{request.protocol, facts::kCustomHostProtocol});
    if (unicode::is_blank(request.runtime_version))
        return policy::message_error("custom host runtime version must be non-empty");
    if (invocation.stdout_limit == 0 || invocation.stderr_limit == 0)
        return policy::message_error("custom host output limits must be greater than zero");

    VESK_TRY_ASSIGN(invocation.stdin_bytes, facts::custom_host_request_text(request));
    VESK_TRY_ASSIGN(policy::CustomHostOutput output, policy::run_custom_host(invocation));

    const std::string stderr_text(unicode::trim_white_space(utf8_lossy(output.stderr_bytes)));
    if (output.exit_code != 0) {
        std::string cause = stderr_text.empty() ? "process exited with " + exit_status_text(output.exit_code)
                                                : stderr_text;
        return PolicyError(policy::error::HostFailed{std::move(cause)});
    }

    Result<facts::RawCustomHostResponse> parsed = facts::parse_custom_host_response(output.stdout_bytes);
    if (!parsed.ok()) return invalid_response(std::move(parsed).error());
    facts::RawCustomHostResponse& reply = parsed.value();

    if (reply.protocol != request.protocol)
        return PolicyError(policy::error::IncompatibleProtocol{reply.protocol, request.protocol});
    if (unicode::is_blank(reply.runtime_version)) return invalid_response("runtime_version must be non-empty");
    if (reply.runtime_version != request.runtime_version)
        return PolicyError(policy::error::RuntimeVersionMismatch{reply.runtime_version, request.runtime_version});

    std::vector<facts::Fault> faults;
    if (!reply.error && reply.payload) {
        Result<std::vector<facts::Fault>> read = facts::read_fault_list_value(std::move(*reply.payload));
        if (!read.ok()) return invalid_response(std::move(read).error());
        faults = std::move(read).value();
    } else if (reply.error && !unicode::is_blank(*reply.error) && !reply.payload) {
        return PolicyError(policy::error::HostFailed{std::move(*reply.error)});
    } else {
        return invalid_response("response must contain exactly one non-empty error or payload");
    }

    CustomHostReply validated;
    validated.protocol = reply.protocol;
    validated.runtime_version = std::move(reply.runtime_version);
    validated.messages = std::move(reply.messages);
    if (!stderr_text.empty()) validated.messages.push_back(stderr_text);
    validated.faults = std::move(faults);
    return validated;
}

Result<std::vector<facts::Fault>> run_custom_rules(const facts::EvaluateRequest& request,
                                                   const SelectedRuleMap& selected,
                                                   const InterruptCheck& interrupted) {
    if (!any_custom(selected)) return std::vector<facts::Fault>();
    if (!request.custom_host) return make_error("selected custom vesk rules require a custom host");
    const facts::CustomHostSpec& host = *request.custom_host;
    if (!host.payload.is_object()) return make_error("custom vesk host payload must be an object");

    // The payload travels only as data on the host's standard input; what runs is
    // decided by the program and arguments of `custom_host` alone.
    facts::CustomHostRequest host_request;
    host_request.protocol = facts::kCustomHostProtocol;
    host_request.runtime_version = host.runtime_version;
    host_request.payload = host.payload;
    host_request.payload.as_object().insert_or_assign("selected_codes", selected_custom_codes(selected));

    policy::CustomHostInvocation invocation;
    invocation.program = host.program;
    invocation.arguments = host.arguments;
    invocation.timeout = policy::HostDuration::from_millis(host.timeout_millis);
    invocation.stdout_limit = policy::kCustomHostStdoutLimit;
    invocation.stderr_limit = policy::kCustomHostStderrLimit;
    invocation.interrupted = interrupted;

    PolicyResult<CustomHostReply> reply = invoke_custom_host(host_request, std::move(invocation));
    if (!reply.ok()) return make_error(lifecycle_error_message(reply.error()));

    std::vector<facts::Fault>& faults = reply->faults;
    for (const facts::Fault& fault : faults) {
        const auto found = selected.find(fault.code);
        if (found == selected.end() || !found->second->custom)
            return make_error("custom vesk host returned a fault for unselected rule " + echo(fault.code));
    }
    return std::move(faults);
}

}  // namespace vesk::engine
