#include "platform/process/process_group.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/files/file_io.hpp"

extern char** environ;

namespace vesk::process {

namespace {

// The kernel's values, spelled out because older headers lack them.
constexpr idtype_t kPidfdIdType = static_cast<idtype_t>(3);        // P_PIDFD, Linux 5.4
constexpr unsigned kPidfdSignalProcessGroup = 1u << 2;            // PIDFD_SIGNAL_PROCESS_GROUP, Linux 6.9

// Cleared the first time the kernel refuses the feature, so later calls go straight to
// the fallback.
std::atomic<bool> g_waitid_pidfd{true};
std::atomic<bool> g_signal_group_by_pidfd{true};

SystemError last_error() { return SystemError::from_errno(errno); }

// A pipe end that lands on descriptor 0, 1 or 2 (this process may have closed its own
// standard streams) would be overwritten while the child's streams are set up, so every
// end is moved above them.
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

class SpawnFileActions {
public:
    SpawnFileActions() { error_ = ::posix_spawn_file_actions_init(&actions_); }
    ~SpawnFileActions() {
        if (error_ == 0) ::posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    int init_error() const noexcept { return error_; }
    posix_spawn_file_actions_t* get() noexcept { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
    int error_;
};

class SpawnAttributes {
public:
    SpawnAttributes() { error_ = ::posix_spawnattr_init(&attributes_); }
    ~SpawnAttributes() {
        if (error_ == 0) ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    int init_error() const noexcept { return error_; }
    posix_spawnattr_t* get() noexcept { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
    int error_;
};

// The child's pipe ends (dup'ed onto its descriptors 0, 1, 2) and ours.
struct StreamEnds {
    UniqueFd child;
    UniqueFd ours;
};

SystemStatus set_up_stream(int target, Stdio mode, posix_spawn_file_actions_t* actions, StreamEnds& ends) {
    int rc = 0;
    switch (mode) {
        case Stdio::Null:
            rc = ::posix_spawn_file_actions_addopen(actions, target, "/dev/null",
                                                    target == 0 ? O_RDONLY : O_WRONLY, 0);
            break;
        case Stdio::Piped: {
            // For standard input the child reads and we write; for the others the reverse.
            VESK_TRY_STATUS(target == 0 ? make_pipe(ends.child, ends.ours) : make_pipe(ends.ours, ends.child));
            rc = ::posix_spawn_file_actions_adddup2(actions, ends.child.get(), target);
            break;
        }
    }
    if (rc != 0) return SystemError::from_errno(rc);
    return {};
}

// Every signal number, the C library's own two included. sigfillset leaves out the
// signals glibc keeps for itself (32 and 33), and its posix_spawn then sets those to
// SIG_IGN in the child, where the ignored state would survive exec; naming them in the
// set of signals to reset keeps the host's dispositions all at their defaults. No other
// process can target those signals at the child before exec, so the reset is safe.
void fill_every_signal(sigset_t& set) noexcept {
    sigfillset(&set);
#ifdef __GLIBC__
    constexpr std::size_t kBitsPerWord = 8 * sizeof(set.__val[0]);
    for (int signal = 1; signal < SIGRTMIN; ++signal) {
        auto bit = static_cast<std::size_t>(signal - 1);
        set.__val[bit / kBitsPerWord] |= 1ul << (bit % kBitsPerWord);
    }
#endif
}

// Exit status, or 128 plus the signal number for a host that a signal ended.
std::uint32_t exit_code_of(const siginfo_t& info) noexcept {
    auto status = static_cast<std::uint32_t>(info.si_status);
    if (info.si_code == CLD_EXITED) return status & 0xffu;
    return 128u + status;
}

// Kills and reaps a child that never became a group the caller could own.
void discard_child(pid_t pid) noexcept {
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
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

    // posix_spawn takes non-const pointers but writes through none of them.
    std::vector<char*> argv;
    argv.reserve(command.arguments.size() + 2);
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const std::string& argument : command.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    SpawnFileActions actions;
    if (actions.init_error() != 0) return SystemError::from_errno(actions.init_error());
    StreamEnds streams[3];
    const Stdio modes[3] = {command.stdin_mode, command.stdout_mode, command.stderr_mode};
    for (int target = 0; target < 3; ++target) {
        VESK_TRY_STATUS(set_up_stream(target, modes[target], actions.get(), streams[target]));
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Every descriptor of ours is close-on-exec already; this also closes those that
    // other code in the process opened without the flag.
    if (int rc = ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3); rc != 0)
        return SystemError::from_errno(rc);
#endif

    SpawnAttributes attributes;
    if (attributes.init_error() != 0) return SystemError::from_errno(attributes.init_error());
    sigset_t empty_mask;
    sigset_t all_signals;
    sigemptyset(&empty_mask);
    fill_every_signal(all_signals);
    // The child joins its new group (pgroup 0: the group named after its own pid) before
    // exec, and starts with no blocked signal and no inherited handler or ignored signal.
    int rc = ::posix_spawnattr_setflags(attributes.get(),
                                        POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (rc == 0) rc = ::posix_spawnattr_setpgroup(attributes.get(), 0);
    if (rc == 0) rc = ::posix_spawnattr_setsigmask(attributes.get(), &empty_mask);
    if (rc == 0) rc = ::posix_spawnattr_setsigdefault(attributes.get(), &all_signals);
    if (rc != 0) return SystemError::from_errno(rc);

    pid_t pid = -1;
    // glibc reports a failed exec (missing program, no permission) here, and reaps the
    // child that failed.
    rc = ::posix_spawnp(&pid, command.program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    for (StreamEnds& ends : streams) ends.child.reset();
    if (rc != 0) return SystemError::from_errno(rc);

    ProcessGroup group;
    group.pid_ = pid;
    group.kill_on_close_ = kill_on_close;
    group.stdin_ = std::move(streams[0].ours);
    group.stdout_ = std::move(streams[1].ours);
    group.stderr_ = std::move(streams[2].ours);
#ifdef SYS_pidfd_open
    // The child cannot have been reaped yet (only this group reaps it), so the pidfd
    // names our child and no other process.
    long pidfd = ::syscall(SYS_pidfd_open, pid, 0);
    if (pidfd >= 0) {
        group.pidfd_.reset(static_cast<int>(pidfd));
    } else if (errno != ENOSYS) {
        SystemError error = last_error();
        group.pid_ = -1;
        discard_child(pid);
        return error;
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
      kill_on_close_(other.kill_on_close_) {}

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
    if (int error = group.waitid_host(info, WEXITED)) return SystemError::from_errno(error);
    group.reaped_ = true;
    group.exit_code_ = exit_code_of(info);
    return *group.exit_code_;
}

SystemResult<std::optional<std::uint32_t>> check_host_exit(ProcessGroup& group) {
    if (group.reaped_) return group.exit_code_;
    if (group.pid_ < 0) return SystemError::from_errno(ECHILD);
    siginfo_t info;
    // WNOWAIT leaves the host a zombie: its pid, and so the group id, stays reserved.
    if (int error = group.waitid_host(info, WEXITED | WNOHANG | WNOWAIT)) return SystemError::from_errno(error);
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
    group.pidfd_.reset();
    group.pid_ = -1;
}

}  // namespace vesk::process
