#include "policy/src/lifecycle/_helpers/hosting/workers.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "policy/src/lifecycle/_helpers/hosting/runner.hpp"

namespace vesk::policy::hosting {

namespace {

using process::SystemError;
using process::SystemStatus;

std::atomic<WorkerFaultHook> g_fault_hook{nullptr};

void run_fault_hook(WorkerKind kind) {
    if (WorkerFaultHook hook = g_fault_hook.load(std::memory_order_acquire)) hook(kind);
}

SystemStatus set_nonblocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return SystemError::from_errno(errno);
    return {};
}

// Waits until `fd` is ready for `events` (or has an error or hang-up to report, which
// the next read or write then returns), or until the run raises its stop signal.
SystemStatus wait_ready(int fd, short events, const StopSignal& stop) {
    pollfd watched[2] = {{fd, events, 0}, {stop.fd(), POLLIN, 0}};
    for (;;) {
        if (::poll(watched, 2, -1) >= 0) break;
        if (errno != EINTR) return SystemError::from_errno(errno);
    }
    if (watched[1].revents != 0) return SystemError::from_errno(ECANCELED);
    return {};
}

SystemStatus write_all(int fd, const char* data, std::size_t size, const StopSignal& stop) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            VESK_TRY_STATUS(wait_ready(fd, POLLOUT, stop));
            continue;
        }
        return SystemError::from_errno(n < 0 ? errno : EIO);
    }
    return {};
}

// Grows the buffer's capacity geometrically but never past the limit, so a capture of
// exactly the limit never holds more memory than the limit.
void reserve_for(std::string& buffer, std::size_t more, std::uint64_t limit) {
    std::size_t needed = buffer.size() + more;
    if (needed <= buffer.capacity()) return;
    std::uint64_t cap = std::min<std::uint64_t>(limit, buffer.max_size());
    std::uint64_t grown = std::max<std::uint64_t>(needed, std::uint64_t{buffer.capacity()} * 2);
    buffer.reserve(static_cast<std::size_t>(std::min(grown, std::max<std::uint64_t>(cap, needed))));
}

struct ThreadStart {
    void (*entry)(void*);
    void* job;
};

void* thread_main(void* argument) {
    ThreadStart start = *static_cast<ThreadStart*>(argument);
    delete static_cast<ThreadStart*>(argument);
    start.entry(start.job);
    return nullptr;
}

}  // namespace

process::SystemResult<std::shared_ptr<StopSignal>> StopSignal::create() {
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return SystemError::from_errno(errno);
    process::UniqueFd owned(fd);
    return std::shared_ptr<StopSignal>(new StopSignal(std::move(owned)));
}

void StopSignal::raise() noexcept {
    std::uint64_t one = 1;
    // The counter stays non-zero once written, so every poll on it sees it from now on.
    while (::write(fd_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void set_worker_fault_hook(WorkerFaultHook hook) noexcept { g_fault_hook.store(hook, std::memory_order_release); }

SystemStatus start_thread_with_signals_blocked(void (*entry)(void*), void* job, void (*discard)(void*)) {
    auto* start = new (std::nothrow) ThreadStart{entry, job};
    if (!start) {
        discard(job);
        return SystemError::from_errno(ENOMEM);
    }
    pthread_attr_t attributes;
    int rc = ::pthread_attr_init(&attributes);
    if (rc == 0) {
        rc = ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        if (rc == 0) {
            // The new thread inherits the creating thread's mask: block everything for the
            // moment of the creation only.
            sigset_t all_signals;
            sigset_t previous;
            sigfillset(&all_signals);
            ::pthread_sigmask(SIG_SETMASK, &all_signals, &previous);
            pthread_t thread;
            rc = ::pthread_create(&thread, &attributes, thread_main, start);
            ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        }
        ::pthread_attr_destroy(&attributes);
    }
    if (rc == 0) return {};
    delete start;
    discard(job);
    return SystemError::from_errno(rc);
}

CaptureOutcome read_capped(int fd, CaptureStream stream, std::uint64_t limit, const StopSignal& stop) {
    if (SystemStatus nonblocking = set_nonblocking(fd); !nonblocking.ok()) return launch_error(nonblocking.error());
    std::string buffer;
    char block[8192];
    for (;;) {
        ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (SystemStatus ready = wait_ready(fd, POLLIN, stop); !ready.ok()) return launch_error(ready.error());
                continue;
            }
            return launch_error(SystemError::from_errno(errno));
        }
        if (n == 0) return buffer;
        auto count = static_cast<std::uint64_t>(n);
        // Tested before appending: the buffer never holds more than the limit.
        if (count > limit - buffer.size()) return PolicyError(error::CaptureLimit{limit, stream});
        reserve_for(buffer, static_cast<std::size_t>(count), limit);
        buffer.append(block, static_cast<std::size_t>(count));
    }
}

// A worker that throws sends nothing: its sender goes away without a message, and the
// run reports "custom host I/O worker stopped without a result". Its done flag is still
// set, after its pipe end and senders are released, so cleanup does not wait for it.

void stdin_writer_worker(WriterJob job) noexcept {
    try {
        run_fault_hook(WorkerKind::Writer);
        WriterOutcome outcome = set_nonblocking(job.pipe.get());
        if (outcome.ok()) outcome = write_all(job.pipe.get(), job.payload.data(), job.payload.size(), *job.stop);
        if (outcome.ok()) outcome = write_all(job.pipe.get(), "\n", 1, *job.stop);
        job.pipe.reset();
        std::string().swap(job.payload);
        job.outcome.send(std::move(outcome));
    } catch (...) {
    }
    job.pipe.reset();
    std::string().swap(job.payload);
    job.outcome.reset();
    job.done->store(true, std::memory_order_release);
}

void capture_worker(CaptureJob job) noexcept {
    try {
        run_fault_hook(WorkerKind::Capture);
        CaptureOutcome outcome = read_capped(job.pipe.get(), job.stream, job.limit, *job.stop);
        if (!outcome.ok() && outcome.error().get_if<error::CaptureLimit>()) job.limit_notice.send(outcome.error());
        job.pipe.reset();
        job.outcome.send(std::move(outcome));
    } catch (...) {
    }
    job.pipe.reset();
    job.limit_notice.reset();
    job.outcome.reset();
    job.done->store(true, std::memory_order_release);
}

void reaper_worker(ReaperJob job) noexcept {
    try {
        run_fault_hook(WorkerKind::Reaper);
        ReapOutcome outcome = process::wait_process_group(job.group);
        // Released before the answer goes out, so a run that hears it finds the group's
        // descriptors closed and whatever was left of the group killed.
        process::close_process_group(job.group);
        job.outcome.send(std::move(outcome));
    } catch (...) {
    }
    process::close_process_group(job.group);
    job.outcome.reset();
}

}  // namespace vesk::policy::hosting
