#include "platform/process/watchdog.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace vesk::process::detail {

namespace {

using files::SystemError;
using files::UniqueFd;

#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
#define VESK_WATCHDOG 1
#else
#define VESK_WATCHDOG 0
#endif

constexpr int kClonePidfd = 0x00001000;           // CLONE_PIDFD, Linux 5.2
constexpr idtype_t kPidfdIdType = static_cast<idtype_t>(3);  // P_PIDFD, Linux 5.4
#ifndef SYS_close_range
constexpr long kSysCloseRange = 436;               // the same number on both architectures
#else
constexpr long kSysCloseRange = SYS_close_range;
#endif
constexpr std::size_t kStackSize = 64 * 1024;

// What the watchdog is told, written at the bottom of its own stack's mapping: it reads
// it there, and nothing else of this process's memory.
struct WatchdogPlan {
    int lifeline;
    pid_t caller;
    int highest_fd;
};

#if VESK_WATCHDOG

// A system call made directly: the watchdog shares this process's memory and its
// thread pointer with the thread that started it, so it must not go through the C
// library, whose wrappers write errno there. The kernel's answer: the result, or minus
// the error number.
#if defined(__x86_64__)
[[gnu::always_inline]] inline long sys(long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0) {
    long result;
    register long r10 __asm__("r10") = d;
    register long r8 __asm__("r8") = e;
    __asm__ volatile("syscall"
                     : "=a"(result)
                     : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10), "r"(r8)
                     : "rcx", "r11", "memory");
    return result;
}
#else
[[gnu::always_inline]] inline long sys(long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0) {
    register long x8 __asm__("x8") = number;
    register long x0 __asm__("x0") = a;
    register long x1 __asm__("x1") = b;
    register long x2 __asm__("x2") = c;
    register long x3 __asm__("x3") = d;
    register long x4 __asm__("x4") = e;
    __asm__ volatile("svc 0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3), "r"(x4) : "memory");
    return x0;
}
#endif

// The watchdog, from clone to its end. Every signal is blocked (it inherits the mask
// the starting thread set around the clone) and stays blocked; SIGTERM, the
// parent-death signal, is read from a signalfd.
#if defined(__clang__)
#define VESK_UNINSTRUMENTED __attribute__((no_sanitize("address", "undefined", "thread", "coverage")))
#else
#define VESK_UNINSTRUMENTED __attribute__((no_sanitize("address", "undefined", "thread")))
#endif

// Uninstrumented: a sanitizer's checks would call into its runtime, which keeps its
// state per thread too.
VESK_UNINSTRUMENTED int watchdog_main(void* raw) {
    const WatchdogPlan* plan = static_cast<const WatchdogPlan*>(raw);
    const int lifeline = plan->lifeline;
    const long caller = plan->caller;
    const int highest_fd = plan->highest_fd;

    sys(SYS_setpgid, 0, 0);

    // Only the lifeline stays open: a copy of another run's pipe held here would keep
    // that run waiting for its end of file.
    long closed = lifeline > 0 ? sys(kSysCloseRange, 0, lifeline - 1, 0) : 0;
    if (closed == 0) closed = sys(kSysCloseRange, lifeline + 1, ~0u, 0);
    if (closed != 0) {
        for (int fd = 0; fd <= highest_fd; ++fd)
            if (fd != lifeline) sys(SYS_close, fd);
    }

    std::uint64_t parent_death = std::uint64_t{1} << (SIGTERM - 1);
    const long signals = sys(SYS_signalfd4, -1, reinterpret_cast<long>(&parent_death), 8, 0);
    sys(SYS_prctl, PR_SET_PDEATHSIG, SIGTERM);
    // A caller that died before the signal was set is no longer our parent.
    bool caller_gone = sys(SYS_getppid) != caller;

    unsigned char group_bytes[sizeof(pid_t)];
    std::size_t got = 0;
    for (;;) {
        if (!caller_gone) {
            pollfd watched[2];
            watched[0].fd = lifeline;
            watched[0].events = POLLIN;
            watched[0].revents = 0;
            watched[1].fd = signals >= 0 ? static_cast<int>(signals) : -1;
            watched[1].events = POLLIN;
            watched[1].revents = 0;
            const long ready = sys(SYS_ppoll, reinterpret_cast<long>(watched), 2, 0, 0, 8);
            if (ready == -EINTR) continue;
            if (ready < 0) break;
            if (watched[1].revents != 0) caller_gone = true;
        }
        // The lifeline is non-blocking: once the caller is gone, what it holds now is
        // all it will be read for.
        unsigned char block[64];
        const long n = sys(SYS_read, lifeline, reinterpret_cast<long>(block), sizeof block);
        if (n > 0) {
            for (long i = 0; i < n && got < sizeof group_bytes; ++i) group_bytes[got++] = block[i];
            continue;
        }
        if (n == -EINTR) continue;
        if (n == -EAGAIN && !caller_gone) continue;
        break;  // the end of file, a caller gone and nothing more to read, or a failure
    }
    if (got == sizeof group_bytes) {
        pid_t group;
        __builtin_memcpy(&group, group_bytes, sizeof group);
        if (group > 0) sys(SYS_kill, -static_cast<long>(group), SIGKILL);
    }
    sys(SYS_exit, 0);
    return 0;
}

#endif

SystemError last_error() { return SystemError::from_errno(errno); }

// A lifeline end that landed on 0, 1 or 2 is moved above them, as the group's pipes
// are: the host's streams are set up on those numbers.
files::SystemStatus lift(UniqueFd& fd) {
    if (fd.get() > 2) return {};
    const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return last_error();
    fd.reset(moved);
    return {};
}

}  // namespace

files::SystemResult<Watchdog> Watchdog::start() {
#if !VESK_WATCHDOG
    return Watchdog();
#else
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return last_error();
    UniqueFd read_end(ends[0]);
    UniqueFd write_end(ends[1]);
    VESK_TRY_STATUS(lift(read_end));
    VESK_TRY_STATUS(lift(write_end));
    const int flags = ::fcntl(read_end.get(), F_GETFL);
    if (flags < 0 || ::fcntl(read_end.get(), F_SETFL, flags | O_NONBLOCK) != 0) return last_error();

    void* stack = ::mmap(nullptr, kStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) return last_error();
    auto* plan = static_cast<WatchdogPlan*>(stack);
    plan->lifeline = read_end.get();
    plan->caller = ::getpid();
    const long open_max = ::sysconf(_SC_OPEN_MAX);
    plan->highest_fd = open_max > 0 && open_max < 65536 ? static_cast<int>(open_max) - 1 : 65535;
    char* top = static_cast<char*>(stack) + kStackSize;

    // Memory shared (no copy of this process), no exit signal, every signal blocked
    // from the clone on.
    int pidfd = -1;
    pid_t pid = -1;
    {
        sigset_t all;
        sigset_t saved;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &saved);
        pid = ::clone(&watchdog_main, top, CLONE_VM | kClonePidfd, plan, &pidfd);
        if (pid < 0 && errno == EINVAL) pid = ::clone(&watchdog_main, top, CLONE_VM, plan);
        const int clone_error = errno;
        ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        errno = clone_error;
    }
    if (pid < 0) {
        const SystemError failure = last_error();
        ::munmap(stack, kStackSize);
        return failure;
    }

    // The watchdog moves into a group of its own first thing, but it may not have run
    // yet: moving it from here as well means it is outside our group once start
    // returns, whichever of the two gets there first (the second call changes
    // nothing; an error means it is already gone, which its pidfd reports).
    (void)::setpgid(pid, pid);

    Watchdog watchdog;
    watchdog.pid_ = pid;
    watchdog.stack_ = stack;
    watchdog.pidfd_.reset(pidfd);
#ifdef SYS_pidfd_open
    if (!watchdog.pidfd_) {
        // Our unreaped child: the pid names it and no other process.
        const long opened = ::syscall(SYS_pidfd_open, pid, 0);
        if (opened >= 0) watchdog.pidfd_.reset(static_cast<int>(opened));
    }
#endif
    watchdog.lifeline_ = std::move(write_end);
    return watchdog;
#endif
}

Watchdog::Watchdog(Watchdog&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      lifeline_(std::move(other.lifeline_)),
      stack_(std::exchange(other.stack_, nullptr)) {}

Watchdog& Watchdog::operator=(Watchdog&& other) noexcept {
    if (this != &other) {
        stand_down();
        pid_ = std::exchange(other.pid_, -1);
        pidfd_ = std::move(other.pidfd_);
        lifeline_ = std::move(other.lifeline_);
        stack_ = std::exchange(other.stack_, nullptr);
    }
    return *this;
}

void Watchdog::stand_down() noexcept {
    bool ended = pid_ < 0;
    if (pid_ >= 0) {
        // Killed first and reaped, and only then the lifeline closed, so that it never
        // takes the closing for its caller's death.
        bool signalled = false;
#ifdef SYS_pidfd_send_signal
        if (pidfd_) signalled = ::syscall(SYS_pidfd_send_signal, pidfd_.get(), SIGKILL, nullptr, 0u) == 0;
#endif
        // By number otherwise: our child, which only we reap (it has no exit signal).
        if (!signalled) signalled = ::kill(pid_, SIGKILL) == 0;
        // One that could not be signalled is reaped only if it has ended already.
        const int options = WEXITED | __WALL | (signalled ? 0 : WNOHANG);
        siginfo_t info;
        for (;;) {
            info.si_pid = 0;
            const int rc = pidfd_ ? ::waitid(kPidfdIdType, static_cast<id_t>(pidfd_.get()), &info, options)
                                  : ::waitid(P_PID, static_cast<id_t>(pid_), &info, options);
            if (rc == 0 && info.si_pid == 0) break;  // still running, and left alone

            if (rc == 0 || errno == ECHILD) {
                ended = true;
                break;
            }
            if (errno == EINVAL && pidfd_) {
                // A kernel without waitid on a pidfd: by number, our unreaped child.
                pidfd_.reset();
                continue;
            }
            if (errno != EINTR) break;
        }
        pid_ = -1;
        pidfd_.reset();
    }
    // Its stack is released only once it cannot run on it any more.
    if (stack_ != nullptr && ended) ::munmap(stack_, kStackSize);
    stack_ = nullptr;
    lifeline_.reset();
}

}  // namespace vesk::process::detail
