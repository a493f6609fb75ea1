#include "policy/errors.hpp"

#include "platform/base/echo.hpp"
#include "platform/json/writer.hpp"

namespace vesk::policy {

namespace {

template <class... Ts>
struct overloaded : Ts... { using Ts::operator()...; };
template <class... Ts>
overloaded(Ts...) -> overloaded<Ts...>;

}  // namespace

const char* capture_stream_text(CaptureStream stream) noexcept {
    return stream == CaptureStream::Stdout ? "stdout" : "stderr";
}

void PolicyError::write_message(std::string& s) const {
    using namespace error;
    std::visit(
        overloaded{
            [&](const UnsupportedBatchSchema& e) {
                s += "unsupported analysis batch schema ";
                json::write_u64(s, e.found);
                s += "; expected ";
                json::write_u64(s, e.expected);
            },
            [&](const MissingCapabilities& e) {
                s += "analysis runtime is missing required capabilities: ";
                for (std::size_t i = 0; i < e.capabilities.size(); ++i) {
                    if (i) s += ", ";
                    s += e.capabilities[i];
                }
            },
            [&](const InvalidRepositoryPath& e) {
                s += "path must be repository-relative POSIX text: ";
                append_echo(s, e.path);
            },
            [&](const InvalidPathPattern& e) {
                s += "invalid repository path pattern: ";
                append_echo(s, e.pattern);
            },
            [&](const ExpectedExactRuleCode& e) {
                s += "expected one exact rule code: ";
                append_echo(s, e.text);
            },
            [&](const Message& e) { s += e.text; },
            [&](const StaleSuppression& e) {
                s += "rule suppression no longer matches a finding: ";
                append_echo(s, e.code);
                s += ' ';
                append_echo(s, e.path);
                if (e.symbol) {
                    s += "::";
                    append_echo(s, *e.symbol);
                }
                s += ". Remove it or update its scope. Reason: ";
                append_echo(s, e.reason);
            },
            [&](const Serialization& e) {
                s += "serialization failed: ";
                s += e.text;
            },
            [&](const Cache& e) {
                s += "cache operation failed: ";
                s += e.text;
            },
            [&](const Launch& e) {
                s += "could not launch custom host: ";
                s += e.text;
            },
            [&](const HostFailed& e) {
                s += "custom host failed: ";
                s += e.text;
            },
            [&](const Timeout& e) {
                s += "custom host exceeded its ";
                json::write_u64(s, e.millis);
                s += "ms execution timeout";
            },
            [&](const CaptureLimit& e) {
                s += "custom host ";
                s += capture_stream_text(e.stream);
                s += " exceeded its ";
                json::write_u64(s, e.limit);
                s += "-byte capture limit";
            },
            [&](const IncompatibleProtocol& e) {
                s += "incompatible custom-host protocol ";
                json::write_u64(s, e.found);
                s += "; expected ";
                json::write_u64(s, e.expected);
            },
            [&](const RuntimeVersionMismatch& e) {
                s += "custom-host runtime version ";
                append_echo(s, e.found);
                s += " does not match ";
                append_echo(s, e.expected);
            },
            [&](const InvalidResponse& e) {
                s += "invalid custom-host response: ";
                s += e.text;
            },
        },
        value_);
}

std::string PolicyError::message() const {
    std::string s;
    write_message(s);
    return s;
}

}  // namespace vesk::policy
