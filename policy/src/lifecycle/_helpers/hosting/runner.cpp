#include "policy/src/lifecycle/_helpers/hosting/runner.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <ratio>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/process/process_group.hpp"
#include "policy/src/lifecycle/_helpers/hosting/channel.hpp"
#include "policy/src/lifecycle/_helpers/hosting/workers.hpp"

namespace vesk::policy {

using namespace hosting;
using process::ProcessGroup;
using process::SystemError;

namespace {

using namespace std::chrono_literals;

constexpr auto kPollStep = 10ms;
constexpr auto kCleanupAllowance = 2s;
constexpr std::uint64_t kCleanupAllowanceMillis = 2000;
constexpr std::uint32_t kNanosPerSecond = 1'000'000'000;

static_assert(std::is_same_v<Clock::period, std::nano>, "deadlines are computed in nanoseconds");

PolicyError host_failed(std::string text) { return PolicyError(error::HostFailed{std::move(text)}); }

// now + timeout, or none when the sum cannot be represented. The monotonic clock's time is
// a count of whole seconds (a signed 64-bit time_t, as the system keeps it) and a
// nanosecond part, so the sum fails only when its seconds pass that type's range. A sum
// that fits there but lies past the last time point of our nanosecond clock (some 292
// years of uptime) is held at that time point: it can never be reached, and a wrapped
// deadline would time the host out at once.
std::optional<Clock::time_point> deadline_after(Clock::time_point now, HostDuration timeout) {
    constexpr std::uint64_t kMaxSeconds = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const auto now_ticks = static_cast<std::uint64_t>(std::max<Clock::rep>(now.time_since_epoch().count(), 0));
    const std::uint64_t now_seconds = now_ticks / kNanosPerSecond;
    const std::uint64_t carry = now_ticks % kNanosPerSecond + timeout.nanos >= kNanosPerSecond ? 1 : 0;
    if (timeout.seconds > kMaxSeconds - now_seconds - carry) return std::nullopt;

    const auto room = static_cast<std::uint64_t>(Clock::time_point::max().time_since_epoch().count()) - now_ticks;
    if (timeout.seconds > room / kNanosPerSecond) return Clock::time_point::max();
    const std::uint64_t ticks = timeout.seconds * kNanosPerSecond + timeout.nanos;
    if (ticks > room) return Clock::time_point::max();
    return now + Clock::duration(static_cast<Clock::rep>(ticks));
}

// The three done flags; each has one writer, its worker.
struct DoneFlags {
    DoneFlag writer = std::make_shared<std::atomic<bool>>(false);
    DoneFlag stdout_reader = std::make_shared<std::atomic<bool>>(false);
    DoneFlag stderr_reader = std::make_shared<std::atomic<bool>>(false);

    bool all() const noexcept {
        return writer->load(std::memory_order_acquire) && stdout_reader->load(std::memory_order_acquire) &&
               stderr_reader->load(std::memory_order_acquire);
    }
};

// The run's ends of the four worker channels. Dropping them is how the run stops
// listening: late sends then fail and their values are dropped.
struct WorkerReceivers {
    Receiver<WriterOutcome> writer;
    Receiver<CaptureOutcome> stdout_outcome;
    Receiver<CaptureOutcome> stderr_outcome;
    Receiver<PolicyError> limit_notice;

    void drop() noexcept {
        writer.reset();
        stdout_outcome.reset();
        stderr_outcome.reset();
        limit_notice.reset();
    }
};

// Raises the stop signal when the run returns, whichever way it returns.
struct StopOnReturn {
    std::shared_ptr<StopSignal> stop;
    ~StopOnReturn() {
        if (stop) stop->raise();
    }
};

// Terminates the group, hands it to the reaper and waits, up to 2 seconds in all, for
// the three workers and the reaper to finish. Gives the reaper's exit code.
PolicyResult<std::uint32_t> cleanup_process_group(ProcessGroup group, const DoneFlags& flags) {
    const Clock::time_point now = Clock::now();
    if (now > Clock::time_point::max() - kCleanupAllowance) {
        process::close_process_group(group);
        return host_failed("could not establish custom host cleanup deadline");
    }
    const Clock::time_point deadline = now + kCleanupAllowance;

    if (process::SystemStatus terminated = process::terminate_process_group(group); !terminated.ok()) {
        // Tolerated only when the group is already gone because the host has ended.
        const SystemError& failure = terminated.error();
        bool tolerated = false;
        if (failure.is_not_found() || failure.is_invalid_input()) {
            auto exit = process::check_host_exit(group);
            tolerated = exit.ok() && exit->has_value();
        }
        if (!tolerated) {
            process::close_process_group(group);
            return host_failed("could not terminate custom host process group: " + failure.text);
        }
    }

    auto [reap_sender, reap_receiver] = make_channel<ReapOutcome>();
    if (process::SystemStatus started =
            start_detached(&reaper_worker, ReaperJob{std::move(group), std::move(reap_sender)});
        !started.ok()) {
        // The job, group included, was released by start_detached: the group was killed
        // and its host reaped there.
        return host_failed("could not reap custom host process group: " + started.error().text);
    }

    const std::string late = "custom host process group did not terminate within " +
                             std::to_string(kCleanupAllowanceMillis) + "ms";
    for (;;) {
        if (flags.all()) {
            Received<ReapOutcome> reaped = reap_receiver.recv_until(deadline);
            if (reaped.status != RecvStatus::Message) return host_failed(late);
            if (!reaped.value->ok())
                return host_failed("could not reap custom host process group: " + reaped.value->error().text);
            return reaped.value->value();
        }
        // A stream still open at the deadline fails the run too when the group itself
        // has ended: a process that left the group (setsid, setpgid) holds it, and the
        // reply read so far is not used, since only the end of the stream says it is
        // complete and that process may still write to it.
        if (Clock::now() >= deadline) return host_failed(late);
        std::this_thread::sleep_for(kPollStep);
    }
}

// One worker's outcome, waited for until the run's deadline.
template <typename T>
PolicyResult<T> recv_worker_result(Receiver<T>& receiver, Clock::time_point deadline, HostDuration timeout) {
    Received<T> received = receiver.recv_until(deadline);
    switch (received.status) {
        case RecvStatus::Message:
            return std::move(*received.value);
        case RecvStatus::TimedOut:
            return PolicyError(error::Timeout{timeout.millis()});
        case RecvStatus::Disconnected:
            break;
    }
    return host_failed("custom host I/O worker stopped without a result");
}

struct WorkerResults {
    std::string stdout_bytes;
    std::string stderr_bytes;
    WriterOutcome writer;
};

// Standard output first, then standard error, then the writer; the first error ends the
// collection, so when both readers passed their limits, standard output's is reported.
PolicyResult<WorkerResults> collect_worker_results(WorkerReceivers& receivers, Clock::time_point deadline,
                                                   HostDuration timeout) {
    WorkerResults results;
    std::string* targets[2] = {&results.stdout_bytes, &results.stderr_bytes};
    Receiver<CaptureOutcome>* sources[2] = {&receivers.stdout_outcome, &receivers.stderr_outcome};
    for (int i = 0; i < 2; ++i) {
        VESK_TRY_ASSIGN(CaptureOutcome outcome, recv_worker_result(*sources[i], deadline, timeout));
        VESK_TRY_ASSIGN(*targets[i], std::move(outcome));
    }
    VESK_TRY_ASSIGN(results.writer, recv_worker_result(receivers.writer, deadline, timeout));
    return results;
}

// Stops listening, cleans up, and reports `cause` unless cleanup failed.
PolicyError abandon_run(WorkerReceivers& receivers, ProcessGroup group, const DoneFlags& flags, PolicyError cause) {
    receivers.drop();
    PolicyResult<std::uint32_t> cleaned = cleanup_process_group(std::move(group), flags);
    if (!cleaned.ok()) return std::move(cleaned).take_error();
    return cause;
}

PolicyResult<CustomHostOutput> run(const CustomHostInvocation& invocation) {
    // The deadline comes first, while nothing has been started yet.
    std::optional<Clock::time_point> deadline_or_none;
    if (invocation.timeout.nanos < kNanosPerSecond) deadline_or_none = deadline_after(Clock::now(), invocation.timeout);
    if (!deadline_or_none) return message_error("custom host timeout is too large");
    const Clock::time_point deadline = *deadline_or_none;

    // The command: every stream piped, environment and working directory inherited.
    process::ProcessCommand command{invocation.program, invocation.arguments};
    if (process::SystemStatus valid = process::validate_command(command); !valid.ok())
        return launch_error(valid.error());
    auto stop_created = StopSignal::create();
    if (!stop_created.ok()) return launch_error(stop_created.error());
    StopOnReturn stop_on_return{std::move(stop_created).value()};
    const std::shared_ptr<StopSignal>& stop = stop_on_return.stop;

    // The host, in a group of its own.
    auto spawned = process::spawn_in_process_group(command, true);
    if (!spawned.ok()) return launch_error(spawned.error());
    ProcessGroup group = std::move(spawned).value();

    // Our pipe ends. Returning closes those already taken and the group, which ends
    // the host.
    process::UniqueFd stdin_end = group.take_stdin();
    if (!stdin_end) return PolicyError(error::Launch{"custom host stdin was unavailable"});
    process::UniqueFd stdout_end = group.take_stdout();
    if (!stdout_end) return PolicyError(error::Launch{"custom host stdout was unavailable"});
    process::UniqueFd stderr_end = group.take_stderr();
    if (!stderr_end) return PolicyError(error::Launch{"custom host stderr was unavailable"});

    // The three workers (the writer of standard input, the readers of standard output
    // and standard error), each detached as it starts.
    DoneFlags flags;
    WorkerReceivers receivers;
    auto [writer_sender, writer_receiver] = make_channel<WriterOutcome>();
    auto [stdout_sender, stdout_receiver] = make_channel<CaptureOutcome>();
    auto [stderr_sender, stderr_receiver] = make_channel<CaptureOutcome>();
    auto [notice_sender, notice_receiver] = make_channel<PolicyError>();
    receivers.writer = std::move(writer_receiver);
    receivers.stdout_outcome = std::move(stdout_receiver);
    receivers.stderr_outcome = std::move(stderr_receiver);
    receivers.limit_notice = std::move(notice_receiver);

    // A worker that cannot be started never runs: its flag, and those of the workers
    // after it, are set here so that cleanup does not wait for them.
    auto not_started = [&](const SystemError& failure, std::initializer_list<const DoneFlag*> unstarted) {
        for (const DoneFlag* flag : unstarted) (*flag)->store(true, std::memory_order_release);
        return abandon_run(receivers, std::move(group), flags,
                           PolicyError(error::Launch{"could not start a custom host worker thread: " + failure.text}));
    };

    if (auto started = start_detached(&stdin_writer_worker,
                                      WriterJob{std::move(stdin_end), invocation.stdin_bytes,
                                                std::move(writer_sender), flags.writer, stop});
        !started.ok())
        return not_started(started.error(), {&flags.writer, &flags.stdout_reader, &flags.stderr_reader});
    if (auto started = start_detached(&capture_worker,
                                      CaptureJob{std::move(stdout_end), invocation.stdout_limit, CaptureStream::Stdout,
                                                 std::move(stdout_sender), notice_sender, flags.stdout_reader, stop});
        !started.ok())
        return not_started(started.error(), {&flags.stdout_reader, &flags.stderr_reader});
    if (auto started = start_detached(&capture_worker,
                                      CaptureJob{std::move(stderr_end), invocation.stderr_limit, CaptureStream::Stderr,
                                                 std::move(stderr_sender), std::move(notice_sender),
                                                 flags.stderr_reader, stop});
        !started.ok())
        return not_started(started.error(), {&flags.stderr_reader});

    // Poll until the host ends, a reader passes its limit, or the deadline passes.
    for (;;) {
        if (std::optional<PolicyError> notice = receivers.limit_notice.try_recv())
            return abandon_run(receivers, std::move(group), flags, std::move(*notice));

        auto exit = process::check_host_exit(group);
        if (!exit.ok()) return abandon_run(receivers, std::move(group), flags, launch_error(exit.error()));

        if (std::optional<std::uint32_t> code = exit.value()) {
            VESK_TRY_STATUS(cleanup_process_group(std::move(group), flags));
            VESK_TRY_ASSIGN(WorkerResults results, collect_worker_results(receivers, deadline, invocation.timeout));
            // The code is the one the exit check saw, not the one of the termination.
            if (*code == 0 && !results.writer.ok()) return launch_error(results.writer.error());
            return CustomHostOutput{std::move(results.stdout_bytes), std::move(results.stderr_bytes),
                                    static_cast<std::int32_t>(*code)};
        }

        // The caller wants the call back (its user pressed Ctrl-C, say): the host's
        // group is ended and reaped like a timed-out one's.
        if (interrupt_requested(invocation.interrupted))
            return abandon_run(receivers, std::move(group), flags, message_error(std::string(kInterruptedMessage)));

        if (Clock::now() < deadline) {
            std::this_thread::sleep_for(kPollStep);
            continue;
        }
        // Still running at the deadline, or after it.
        return abandon_run(receivers, std::move(group), flags,
                           PolicyError(error::Timeout{invocation.timeout.millis()}));
    }
}

}  // namespace

std::uint64_t HostDuration::millis() const noexcept {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t fraction = nanos / 1'000'000u;
    if (seconds > (kMax - fraction) / 1000) return kMax;
    return seconds * 1000 + fraction;
}

PolicyError launch_error(const files::SystemError& error) { return PolicyError(error::Launch{error.text}); }

PolicyResult<CustomHostOutput> run_custom_host(const CustomHostInvocation& invocation) {
    // Exceptions never leave the library. Everything the run started is owned by objects
    // that end it on the way out: the group kills and reaps its host, and the stop signal
    // releases the workers.
    try {
        return run(invocation);
    } catch (const std::exception& failure) {
        return host_failed(failure.what());
    } catch (...) {
        return host_failed("unexpected failure in the custom host runner");
    }
}

}  // namespace vesk::policy
