#include "platform/process/process_group.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/files/file_io.hpp"

extern char** environ;

namespace vesk::process {

namespace {

// The kernel's values, spelled out because older headers lack them.
constexpr idtype_t kPidfdIdType = static_cast<idtype_t>(3);        // P_PIDFD, Linux 5.4
constexpr unsigned kPidfdSignalProcessGroup = 1u << 2;            // PIDFD_SIGNAL_PROCESS_GROUP, Linux 6.9
constexpr int kClonePidfd = 0x00001000;                            // CLONE_PIDFD, Linux 5.2

// PIDFD_GET_INFO (Linux 6.13) and its exit record (PIDFD_INFO_EXIT, Linux 6.15): the
// kernel keeps a child's wait status for its pidfd after the child was reaped,
// whoever reaped it. The record's first version, which is all we read.
struct PidfdInfo {
    std::uint64_t mask;
    std::uint64_t cgroupid;
    std::uint32_t pid, tgid, ppid, ruid, rgid, euid, egid, suid, sgid, fsuid, fsgid;
    std::int32_t exit_code;
};
static_assert(sizeof(PidfdInfo) == 64, "the first version of the kernel's record");
constexpr unsigned long kPidfdGetInfo = _IOWR(0xFF, 11, PidfdInfo);
constexpr std::uint64_t kPidfdInfoExit = 1u << 3;

// Cleared the first time the kernel refuses the feature, so later calls go straight to
// the fallback.
std::atomic<bool> g_waitid_pidfd{true};
std::atomic<bool> g_signal_group_by_pidfd{true};
std::atomic<bool> g_clone_pidfd{true};

// The exit code the kernel kept for a host that something else reaped (the kernel
// itself when SIGCHLD is ignored, or a waitpid(-1) elsewhere in the process); none
// where the kernel keeps no such record.
// `answered` tells whether the kernel knows the question (a process it has let go of
// but not yet recorded is answered "no such process").
std::optional<std::uint32_t> exit_code_kept_for(int pidfd, bool* answered = nullptr) noexcept {
    if (answered) *answered = false;
    if (pidfd < 0) return std::nullopt;
    PidfdInfo info{};
    info.mask = kPidfdInfoExit;
    if (::ioctl(pidfd, kPidfdGetInfo, &info) != 0) {
        if (answered) *answered = errno == ESRCH;
        return std::nullopt;
    }
    if (answered) *answered = true;
    if ((info.mask & kPidfdInfoExit) == 0) return std::nullopt;
    const int status = info.exit_code;
    if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
    return std::nullopt;
}

// How many times, a millisecond apart, a wait asks again for the exit record of a host
// that the kernel reaped.
constexpr int kExitRecordAttempts = 250;

SystemError last_error() { return SystemError::from_errno(errno); }

// A descriptor that lands on 0, 1 or 2 (this process may have closed its own standard
// streams) would be overwritten while the child's streams are set up, so every end is
// moved above them.
SystemStatus lift_above_standard_streams(UniqueFd& fd) {
    if (fd.get() > 2) return {};
    int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return last_error();
    fd.reset(moved);
    return {};
}

SystemStatus make_pipe(UniqueFd& read_end, UniqueFd& write_end) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return last_error();
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
    VESK_TRY_STATUS(lift_above_standard_streams(read_end));
    return lift_above_standard_streams(write_end);
}

// The child's end of one standard stream (put on its descriptor 0, 1 or 2) and ours.
struct StreamEnds {
    UniqueFd child;
    UniqueFd ours;
};

SystemStatus set_up_stream(int target, Stdio mode, StreamEnds& ends) {
    switch (mode) {
        case Stdio::Null: {
            SystemResult<UniqueFd> opened =
                files::open_retrying("/dev/null", (target == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
            if (!opened.ok()) return opened.error();
            ends.child = std::move(opened).value();
            return lift_above_standard_streams(ends.child);
        }
        case Stdio::Piped:
            // For standard input the child reads and we write; for the others the reverse.
            return target == 0 ? make_pipe(ends.child, ends.ours) : make_pipe(ends.ours, ends.child);
    }
    return {};
}

// Where the program may be: the name itself when it holds "/", otherwise the name in
// each folder of PATH in turn (an empty entry is the working directory), as execvp
// looks. Worked out before the child starts, since the child may not allocate.
std::vector<std::string> program_candidates(const std::string& program) {
    if (program.find('/') != std::string::npos) return {program};
    if (program.empty()) return {};
    const char* path = std::getenv("PATH");
    const std::string_view folders = path != nullptr ? path : "/bin:/usr/bin";
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = folders.find(':', start);
        const std::string_view folder = folders.substr(start, colon == std::string_view::npos ? colon : colon - start);
        std::string candidate(folder);
        if (!candidate.empty() && candidate.back() != '/') candidate += '/';
        candidate += program;
        out.push_back(std::move(candidate));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    return out;
}

// Everything the child needs, prepared by the parent. The child shares the parent's
// memory until it execs (CLONE_VM | CLONE_VFORK) and writes only `error`.
struct ChildPlan {
    const char* const* candidates;
    std::size_t candidate_count;
    char* const* argv;
    char* const* envp;
    int streams[3];
    pid_t parent;
    int highest_fd;
    int lifeline;  // the watchdog's pipe, told the host's pid before exec; -1 without one
    int error = 0;
};

[[noreturn]] void child_fails(ChildPlan& plan, int error) noexcept {
    plan.error = error != 0 ? error : EINVAL;
    ::_exit(127);
}

// The child, from clone to exec. It starts with every signal blocked (the parent
// blocked them around the clone) and calls only what is safe between fork and exec.
int child_main(void* raw) noexcept {
    ChildPlan& plan = *static_cast<ChildPlan*>(raw);

    // No inherited handler may run here, and no ignored signal may stay ignored: every
    // disposition goes back to its default. The C library's own two signals refuse the
    // call; they are caught, never ignored, and exec resets caught signals.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal == SIGKILL || signal == SIGSTOP) continue;
        ::sigaction(signal, &default_action, nullptr);
    }

    // The new group, named after the child's pid, before any of the host's code runs.
    if (::setpgid(0, 0) != 0) child_fails(plan, errno);

    // The watchdog learns the group before the host runs: from here on, whenever the
    // caller dies, the group dies with it. A watchdog that is already gone (its caller
    // died and it finished) fails the write, and the host never starts.
    if (plan.lifeline >= 0) {
        const pid_t self = ::getpid();
        ssize_t written;
        do {
            written = ::write(plan.lifeline, &self, sizeof self);
        } while (written < 0 && errno == EINTR);
        if (written != static_cast<ssize_t>(sizeof self)) child_fails(plan, written < 0 ? errno : EPIPE);
    }

    // The host dies with the thread that started it. A caller that died before this
    // line is no longer our parent, and then the host never starts.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) child_fails(plan, errno);
    if (::getppid() != plan.parent) child_fails(plan, ESRCH);

    for (int target = 0; target < 3; ++target) {
        if (::dup2(plan.streams[target], target) < 0) child_fails(plan, errno);
    }
    // Every descriptor of ours is close-on-exec already; this also closes those that
    // other code in the process opened without the flag.
    bool closed = false;
#ifdef SYS_close_range
    closed = ::syscall(SYS_close_range, 3u, ~0u, 0u) == 0;
#endif
    if (!closed) {
        for (int fd = 3; fd <= plan.highest_fd; ++fd) ::close(fd);
    }

    sigset_t none;
    sigemptyset(&none);
    if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0) child_fails(plan, errno);

    // As execvp: a candidate that is missing or not searchable is passed over; the
    // first other failure is the answer; EACCES wins over ENOENT at the end.
    bool denied = false;
    for (std::size_t i = 0; i < plan.candidate_count; ++i) {
        ::execve(plan.candidates[i], plan.argv, plan.envp);
        switch (errno) {
            case EACCES:
                denied = true;
                break;
            case ENOENT:
            case ENOTDIR:
            case ESTALE:
            case ENODEV:
            case ETIMEDOUT:
                break;
            default:
                child_fails(plan, errno);
        }
    }
    child_fails(plan, denied ? EACCES : ENOENT);
}

// Every signal blocked on the calling thread while it lives, and the old mask back
// afterwards. pthread_sigmask leaves the C library's own two signals alone; nothing
// sends those to a child that is not yet running the host.
class AllSignalsBlocked {
public:
    AllSignalsBlocked() noexcept {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &saved_);
    }
    ~AllSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    AllSignalsBlocked(const AllSignalsBlocked&) = delete;
    AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

private:
    sigset_t saved_;
};

// A stack for the child while it runs before exec, released once clone returns (the
// parent resumes only after the child has exec'd or exited).
class ChildStack {
public:
    static constexpr std::size_t kSize = 256 * 1024;
    ChildStack() noexcept {
        void* mapped = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        base_ = mapped == MAP_FAILED ? nullptr : static_cast<char*>(mapped);
    }
    ~ChildStack() {
        if (base_ != nullptr) ::munmap(base_, kSize);
    }
    ChildStack(const ChildStack&) = delete;
    ChildStack& operator=(const ChildStack&) = delete;
    char* top() const noexcept { return base_ == nullptr ? nullptr : base_ + kSize; }

private:
    char* base_ = nullptr;
};

// Exit status, or 128 plus the signal number for a host that a signal ended.
std::uint32_t exit_code_of(const siginfo_t& info) noexcept {
    auto status = static_cast<std::uint32_t>(info.si_status);
    if (info.si_code == CLD_EXITED) return status & 0xffu;
    return 128u + status;
}

// Reaps a child that ended before it became a group the caller could own.
void reap_failed_child(pid_t pid) noexcept {
    siginfo_t info;
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED) < 0 && errno == EINTR) {
    }
}

}  // namespace

SystemStatus validate_command(const ProcessCommand& command) {
    if (files::holds_nul(command.program))
        return SystemError::with_text(EINVAL, "program name holds a NUL byte");
    for (std::size_t i = 0; i < command.arguments.size(); ++i) {
        if (files::holds_nul(command.arguments[i]))
            return SystemError::with_text(EINVAL, "argument " + std::to_string(i + 1) + " holds a NUL byte");
    }
    return {};
}

SystemResult<ProcessGroup> spawn_in_process_group(const ProcessCommand& command, bool kill_on_close) {
    VESK_TRY_STATUS(validate_command(command));

    // exec takes non-const pointers but writes through none of them.
    std::vector<char*> argv;
    argv.reserve(command.arguments.size() + 2);
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const std::string& argument : command.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::vector<std::string> candidates = program_candidates(command.program);
    std::vector<const char*> candidate_names;
    candidate_names.reserve(candidates.size());
    for (const std::string& candidate : candidates) candidate_names.push_back(candidate.c_str());

    StreamEnds streams[3];
    const Stdio modes[3] = {command.stdin_mode, command.stdout_mode, command.stderr_mode};
    for (int target = 0; target < 3; ++target) VESK_TRY_STATUS(set_up_stream(target, modes[target], streams[target]));

    // The watchdog first, so that it knows the group before the host runs.
    detail::Watchdog watchdog;
    if (kill_on_close) {
        SystemResult<detail::Watchdog> started = detail::Watchdog::start();
        if (!started.ok()) return started.error();
        watchdog = std::move(started).value();
    }

    ChildStack stack;
    if (stack.top() == nullptr) return last_error();
    ChildPlan plan{candidate_names.data(), candidate_names.size(), argv.data(), environ,
                   {streams[0].child.get(), streams[1].child.get(), streams[2].child.get()},
                   ::getpid(), 0, watchdog.lifeline(), 0};
    const long open_max = ::sysconf(_SC_OPEN_MAX);
    plan.highest_fd = open_max > 0 && open_max < 65536 ? static_cast<int>(open_max) - 1 : 65535;

    // The child shares our memory and this thread stays suspended until it has exec'd
    // or failed, as posix_spawn starts its children; the kernel hands us a pidfd for it
    // together with its pid, so no other process can ever be mistaken for it.
    int pidfd = -1;
    pid_t pid = -1;
    {
        AllSignalsBlocked blocked;
        const int flags = CLONE_VM | CLONE_VFORK | SIGCHLD;
        if (g_clone_pidfd.load(std::memory_order_relaxed)) {
            pid = ::clone(&child_main, stack.top(), flags | kClonePidfd, &plan, &pidfd);
            if (pid < 0 && errno == EINVAL) g_clone_pidfd.store(false, std::memory_order_relaxed);
        }
        if (pid < 0 && !g_clone_pidfd.load(std::memory_order_relaxed))
            pid = ::clone(&child_main, stack.top(), flags, &plan);
    }
    if (pid < 0) return last_error();
    for (StreamEnds& ends : streams) ends.child.reset();
    UniqueFd owned_pidfd(pidfd);
    if (plan.error != 0) {
        // The child ended without starting the host (a missing program, say).
        reap_failed_child(pid);
        return SystemError::from_errno(plan.error);
    }

    ProcessGroup group;
    group.pid_ = pid;
    group.kill_on_close_ = kill_on_close;
    group.stdin_ = std::move(streams[0].ours);
    group.stdout_ = std::move(streams[1].ours);
    group.stderr_ = std::move(streams[2].ours);
    group.pidfd_ = std::move(owned_pidfd);
    group.watchdog_ = std::move(watchdog);
#ifdef SYS_pidfd_open
    if (!group.pidfd_) {
        // A kernel without CLONE_PIDFD: the child cannot have been reaped yet (only this
        // group reaps it), so the pidfd names our child and no other process.
        long opened = ::syscall(SYS_pidfd_open, pid, 0);
        if (opened >= 0) group.pidfd_.reset(static_cast<int>(opened));
    }
#endif
    return group;
}

ProcessGroup::ProcessGroup(ProcessGroup&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      stdin_(std::move(other.stdin_)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)),
      exit_code_(other.exit_code_),
      reaped_(other.reaped_),
      kill_on_close_(other.kill_on_close_),
      watchdog_(std::move(other.watchdog_)) {}

ProcessGroup& ProcessGroup::operator=(ProcessGroup&& other) noexcept {
    if (this != &other) {
        close_process_group(*this);
        pid_ = std::exchange(other.pid_, -1);
        pidfd_ = std::move(other.pidfd_);
        stdin_ = std::move(other.stdin_);
        stdout_ = std::move(other.stdout_);
        stderr_ = std::move(other.stderr_);
        exit_code_ = other.exit_code_;
        reaped_ = other.reaped_;
        kill_on_close_ = other.kill_on_close_;
        watchdog_ = std::move(other.watchdog_);
    }
    return *this;
}

SystemStatus ProcessGroup::signal_group(int signal) {
    if (pid_ < 0) return SystemError::from_errno(ESRCH);
#ifdef SYS_pidfd_send_signal
    if (pidfd_ && g_signal_group_by_pidfd.load(std::memory_order_relaxed)) {
        if (::syscall(SYS_pidfd_send_signal, pidfd_.get(), signal, nullptr, kPidfdSignalProcessGroup) == 0)
            return {};
        if (errno != EINVAL && errno != ENOSYS) return last_error();
        g_signal_group_by_pidfd.store(false, std::memory_order_relaxed);
    }
#endif
    // By number the group may be signalled only while its leader is unreaped: until then
    // no other group can have the same id.
    if (reaped_) return SystemError::from_errno(ESRCH);
    if (::kill(-pid_, signal) == 0) return {};
    return last_error();
}

SystemStatus ProcessGroup::signal_host(int signal) {
    if (pid_ < 0) return SystemError::from_errno(ESRCH);
#ifdef SYS_pidfd_send_signal
    if (pidfd_) {
        if (::syscall(SYS_pidfd_send_signal, pidfd_.get(), signal, nullptr, 0u) == 0) return {};
        if (errno != ENOSYS) return last_error();
    }
#endif
    // By number only while the host is unreaped, for the same reason as the group.
    if (reaped_) return SystemError::from_errno(ESRCH);
    if (::kill(pid_, signal) == 0) return {};
    return last_error();
}

int ProcessGroup::waitid_host(siginfo_t& info, int options) noexcept {
    for (;;) {
        std::memset(&info, 0, sizeof info);
        bool by_pidfd = pidfd_ && g_waitid_pidfd.load(std::memory_order_relaxed);
        int rc = by_pidfd ? ::waitid(kPidfdIdType, static_cast<id_t>(pidfd_.get()), &info, options)
                          : ::waitid(P_PID, static_cast<id_t>(pid_), &info, options);
        if (rc == 0) return 0;
        if (errno == EINTR) continue;
        if (by_pidfd && errno == EINVAL) {
            g_waitid_pidfd.store(false, std::memory_order_relaxed);
            continue;
        }
        return errno;
    }
}

SystemStatus terminate_process_group(ProcessGroup& group) {
    SystemStatus group_signalled = group.signal_group(SIGKILL);
    // The host itself may have moved to another group (setpgid); it is ended all the
    // same, and a group left empty by its move is no failure once the host is ended.
    SystemStatus host_signalled = group.signal_host(SIGKILL);
    if (group_signalled.ok()) return {};
    if (group_signalled.error().code == ESRCH && host_signalled.ok()) return {};
    return group_signalled;
}

SystemResult<std::uint32_t> wait_process_group(ProcessGroup& group) {
    if (group.exit_code_) return *group.exit_code_;
    if (group.pid_ < 0) return SystemError::from_errno(ECHILD);
    group.stdin_.reset();
    if (group.pidfd_) {
        // The pidfd turns readable when the host ends: the group's notification that
        // there is an exit to collect.
        pollfd ready{group.pidfd_.get(), POLLIN, 0};
        while (::poll(&ready, 1, -1) < 0) {
            if (errno != EINTR) return last_error();
        }
    }
    siginfo_t info;
    if (int error = group.waitid_host(info, WEXITED)) {
        bool answered = false;
        std::optional<std::uint32_t> kept =
            error == ECHILD ? exit_code_kept_for(group.pidfd_.get(), &answered) : std::nullopt;
        // A host the kernel reaps itself leaves our children a moment before its exit
        // record is kept for the pidfd: that moment is waited out, within a bound (a
        // kernel that keeps no such record never gives one).
        for (int attempt = 0; !kept && answered && attempt < kExitRecordAttempts; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            kept = exit_code_kept_for(group.pidfd_.get(), &answered);
        }
        if (!kept) return SystemError::from_errno(error);
        group.reaped_ = true;
        group.exit_code_ = *kept;
        return *kept;
    }
    group.reaped_ = true;
    group.exit_code_ = exit_code_of(info);
    return *group.exit_code_;
}

SystemResult<std::optional<std::uint32_t>> check_host_exit(ProcessGroup& group) {
    if (group.reaped_) return group.exit_code_;
    if (group.pid_ < 0) return SystemError::from_errno(ECHILD);
    siginfo_t info;
    // WNOWAIT leaves the host a zombie: its pid, and so the group id, stays reserved.
    if (int error = group.waitid_host(info, WEXITED | WNOHANG | WNOWAIT)) {
        const std::optional<std::uint32_t> kept = error == ECHILD ? exit_code_kept_for(group.pidfd_.get()) : std::nullopt;
        if (!kept) return SystemError::from_errno(error);
        return std::optional<std::uint32_t>{*kept};
    }
    if (info.si_pid == 0) return std::optional<std::uint32_t>{};
    return std::optional<std::uint32_t>{exit_code_of(info)};
}

void close_process_group(ProcessGroup& group) noexcept {
    if (group.pid_ < 0) return;
    group.stdin_.reset();
    group.stdout_.reset();
    group.stderr_.reset();
    try {
        if (!group.reaped_) {
            // A killed host ends promptly, so reaping it may block; a host that could not
            // be killed is reaped only if it has ended already. The host is signalled on
            // its own as well, since it may have left its group.
            bool killed = false;
            if (group.kill_on_close_) {
                (void)group.signal_group(SIGKILL);
                killed = group.signal_host(SIGKILL).ok();
            }
            siginfo_t info;
            group.waitid_host(info, killed ? WEXITED : WEXITED | WNOHANG);
        } else if (group.kill_on_close_) {
            (void)group.signal_group(SIGKILL);
        }
    } catch (...) {
        // Only the text of an error can fail to allocate; nothing is left to report it to.
    }
    // The group has been dealt with: the watchdog is ended and reaped without acting.
    group.watchdog_.stand_down();
    group.pidfd_.reset();
    group.pid_ = -1;
}

}  // namespace vesk::process
