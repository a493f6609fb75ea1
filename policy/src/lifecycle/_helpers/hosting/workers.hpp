#pragma once
// The custom-host runner's worker threads: the standard-input writer, the two capture
// readers and the reaper. Each worker owns everything it is given; the state it shares
// with the run (channels, done flag, stop signal) lives on the heap, so a worker may
// outlive the run that started it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/process/process_group.hpp"
#include "platform/files/system_error.hpp"
#include "platform/files/unique_fd.hpp"
#include "policy/errors.hpp"
#include "policy/src/lifecycle/_helpers/hosting/channel.hpp"

namespace vesk::policy::hosting {

// Raised once, when the run returns, so that a worker still blocked on a pipe (one that
// a process which left the group holds open) gives up, closes its pipe end and ends,
// instead of holding a thread and a descriptor for good.
class StopSignal {
public:
    static process::SystemResult<std::shared_ptr<StopSignal>> create();
    void raise() noexcept;
    int fd() const noexcept { return fd_.get(); }

private:
    explicit StopSignal(process::UniqueFd fd) : fd_(std::move(fd)) {}
    process::UniqueFd fd_;
};

// Set by its worker, last of all, once the worker has finished; read by the run.
using DoneFlag = std::shared_ptr<std::atomic<bool>>;

using WriterOutcome = process::SystemStatus;  // ok: every byte was written
using CaptureOutcome = PolicyResult<std::string>;
using ReapOutcome = process::SystemResult<std::uint32_t>;

struct WriterJob {
    process::UniqueFd pipe;
    std::string payload;
    Sender<WriterOutcome> outcome;
    DoneFlag done;
    std::shared_ptr<StopSignal> stop;
};

struct CaptureJob {
    process::UniqueFd pipe;
    std::uint64_t limit = 0;
    CaptureStream stream = CaptureStream::Stdout;
    Sender<CaptureOutcome> outcome;
    Sender<PolicyError> limit_notice;
    DoneFlag done;
    std::shared_ptr<StopSignal> stop;
};

struct ReaperJob {
    process::ProcessGroup group;
    Sender<ReapOutcome> outcome;
};

// Writes the payload and one line feed, closes the pipe, sends the outcome.
void stdin_writer_worker(WriterJob job) noexcept;
// Captures one stream up to its limit, announces a passed limit at once on the
// limit-notice channel, closes the pipe, sends the outcome.
void capture_worker(CaptureJob job) noexcept;
// Waits for the group, releases it, sends the host's exit code.
void reaper_worker(ReaperJob job) noexcept;

// Reads `fd` to its end: the bytes, or CaptureLimit as soon as a read would take the
// total past `limit` (so an exact fit is accepted), or Launch when a read fails.
CaptureOutcome read_capped(int fd, CaptureStream stream, std::uint64_t limit, const StopSignal& stop);

// Starts `worker(job)` on a new thread, detached at once, with every signal blocked (the
// embedding process handles its signals on its own threads; a blocked SIGPIPE also turns
// a write to a closed pipe into EPIPE). When no thread can be started, `job` is released
// here and the error is returned.
template <typename Job>
process::SystemStatus start_detached(void (*worker)(Job) noexcept, Job job);

// Worker faults on demand, for the tests: the hook runs at the start of every worker
// and may throw.
enum class WorkerKind { Writer, Capture, Reaper };
using WorkerFaultHook = void (*)(WorkerKind);
void set_worker_fault_hook(WorkerFaultHook hook) noexcept;

// Details of start_detached.
process::SystemStatus start_thread_with_signals_blocked(void (*entry)(void*), void* job, void (*discard)(void*));

template <typename Job>
process::SystemStatus start_detached(void (*worker)(Job) noexcept, Job job) {
    struct Bound {
        void (*worker)(Job) noexcept;
        Job job;
    };
    auto* bound = new (std::nothrow) Bound{worker, std::move(job)};
    if (!bound) return process::SystemError::from_errno(ENOMEM);
    return start_thread_with_signals_blocked(
        [](void* p) {
            std::unique_ptr<Bound> owned(static_cast<Bound*>(p));
            owned->worker(std::move(owned->job));
        },
        bound, [](void* p) { delete static_cast<Bound*>(p); });
}

}  // namespace vesk::policy::hosting
