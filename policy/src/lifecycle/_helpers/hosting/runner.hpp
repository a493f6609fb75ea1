#pragma once
// The custom-host runner: starts the custom host in a process group of its own with its
// three standard streams piped, writes it a payload, captures its output up to a limit
// per stream, enforces a time limit, and always ends and reaps the whole group before it
// returns.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/process/system_error.hpp"
#include "policy/errors.hpp"

namespace vesk::policy {

// The output limits the evaluation engine passes.
inline constexpr std::uint64_t kCustomHostStdoutLimit = 16'777'216;
inline constexpr std::uint64_t kCustomHostStderrLimit = 1'048'576;

// A time limit: whole seconds and a nanosecond part below 1,000,000,000.
struct HostDuration {
    std::uint64_t seconds = 0;
    std::uint32_t nanos = 0;

    static constexpr HostDuration from_millis(std::uint64_t millis) noexcept {
        return HostDuration{millis / 1000, static_cast<std::uint32_t>(millis % 1000) * 1'000'000u};
    }
    // seconds × 1000 + nanos ÷ 1,000,000, held at the largest value when it overflows.
    std::uint64_t millis() const noexcept;
};

struct CustomHostInvocation {
    std::string program;
    std::vector<std::string> arguments;
    std::string stdin_bytes;  // written to the host, followed by one line feed
    HostDuration timeout;
    std::uint64_t stdout_limit = kCustomHostStdoutLimit;
    std::uint64_t stderr_limit = kCustomHostStderrLimit;
};

struct CustomHostOutput {
    std::string stdout_bytes;  // at most stdout_limit bytes, raw
    std::string stderr_bytes;  // at most stderr_limit bytes, raw
    // The host's exit status, or 128 plus the signal number when a signal ended it.
    std::int32_t exit_code = 0;
};

// Runs the host to its end and blocks the calling thread until then. Returns its output
// and exit code (a non-zero code is not an error here), or one of: Message "custom host
// timeout is too large"; Launch (start failures, read failures, a refused payload while
// the host exits 0); Timeout; CaptureLimit; HostFailed (worker and cleanup failures).
// The run takes at most its timeout, one 10 ms polling step, and 2 s of cleanup.
PolicyResult<CustomHostOutput> run_custom_host(const CustomHostInvocation& invocation);

// PolicyError Launch holding the system error's text.
PolicyError launch_error(const process::SystemError& error);

}  // namespace vesk::policy
