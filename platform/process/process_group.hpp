#pragma once
// A child process started in a process group of its own, so that it and everything it
// starts can be ended together.
//
// What the group gives on Linux, without privileges:
//  1. The host is started in a new process group whose id is its own pid; every
//     process it starts joins that group unless it leaves on purpose (setsid or
//     setpgid). A process other than the host that leaves escapes termination.
//  2. The child joins the group before exec, so the host runs none of its own code
//     outside it. The child starts with an empty signal mask, every signal at its
//     default disposition, and no descriptor of ours other than its three streams.
//  3. terminate sends SIGKILL to the whole group at once, and to the host itself,
//     which can leave its group (setpgid) but never stops being this process's child.
//  4. close (with kill_on_close) kills what is left of the group and the host, and
//     reaps the host, so no zombie stays behind in this process.
//  5. wait returns only after the host has ended, and reaps it.
//
// The host is started with clone (memory shared and the caller suspended until exec,
// as posix_spawn does), which hands over a pidfd for it together with its pid. When
// something else takes the host's exit status (the kernel reaps children at once in a
// process that ignores SIGCHLD, and a waitpid(-1) elsewhere reaps any child), the wait
// and the exit check read the status the kernel keeps for the pidfd (Linux 6.15 and
// later). On older kernels they then fail with ECHILD, as they always did: a child's
// exit signal goes back to SIGCHLD when it execs, so no way of starting the host keeps
// its status from the rest of the process there.
//
// The host carries a parent-death signal (SIGKILL), set before exec: when the thread
// that started it dies (a killed caller, say), so does the host. A caller that died
// before the signal was set is caught by checking the parent afterwards, and the host
// then never starts. With kill_on_close, a watchdog process (watchdog.hpp) started
// before the host ends the whole group when this process dies without closing it, or
// when the thread that started it ends with the group still open: the host's own
// children, which do not inherit the signal, and a set-user-ID host, whose exec clears
// it, are ended with it. What still escapes a killed caller is a process that left
// the group on purpose (setsid, setpgid).
//
// The host is reaped only by wait or close, never by the exit check, so the group id
// (the host's pid) stays reserved for as long as it may be signalled by number. Where
// the kernel can signal a group through a pidfd (Linux 6.9 and later), it is signalled
// that way.
//
// An exit code is the host's exit status, or 128 plus the signal number when a signal
// ended it.

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/system_error.hpp"
#include "platform/files/unique_fd.hpp"
#include "platform/process/watchdog.hpp"

namespace vesk::process {

// System errors and descriptors are the files library's own types.
using files::SystemError;
using files::SystemResult;
using files::SystemStatus;
using files::UniqueFd;

// How one of the child's standard streams is set up.
enum class Stdio {
    Piped,  // a new pipe; the group holds this process's end until it is taken out
    Null,   // /dev/null
};

// The program, its arguments and the set-up of its three standard streams. The
// environment and the working directory are inherited. A program name without "/" is
// looked up in PATH.
struct ProcessCommand {
    std::string program;
    std::vector<std::string> arguments;
    Stdio stdin_mode = Stdio::Piped;
    Stdio stdout_mode = Stdio::Piped;
    Stdio stderr_mode = Stdio::Piped;
};

// Refuses a command that cannot be handed to the system as it stands: a program name
// or an argument holding a NUL byte (EINVAL, with a text naming which).
SystemStatus validate_command(const ProcessCommand& command);

class ProcessGroup;

// Starts `command` as the leader of a new process group. With `kill_on_close`, closing
// the group kills every member still in it.
SystemResult<ProcessGroup> spawn_in_process_group(const ProcessCommand& command, bool kill_on_close);

// Sends SIGKILL to every member of the group, and to the host even when it has moved to
// another group. The members may take a moment to end. A group left empty by the host's
// move is no failure when the host itself was signalled.
SystemStatus terminate_process_group(ProcessGroup& group);

// Blocks until the host has ended, reaps it and records its exit code; a later wait
// returns the recorded code at once. Closes the host's standard input first if the
// group still holds it.
SystemResult<std::uint32_t> wait_process_group(ProcessGroup& group);

// The host's exit check: its exit code once it has ended, none while it runs. Never
// blocks, never reaps, and leaves the recorded exit code alone.
SystemResult<std::optional<std::uint32_t>> check_host_exit(ProcessGroup& group);

// Releases the group: closes the pipe ends it still holds, kills what is left of the
// group and the host when kill_on_close is set, and reaps the host if no wait did. A
// host that was neither killed nor has ended cannot be reaped without blocking, and is
// left alone. Closing twice does nothing more.
void close_process_group(ProcessGroup& group) noexcept;

class ProcessGroup {
public:
    ProcessGroup(ProcessGroup&& other) noexcept;
    ProcessGroup& operator=(ProcessGroup&& other) noexcept;
    ProcessGroup(const ProcessGroup&) = delete;
    ProcessGroup& operator=(const ProcessGroup&) = delete;
    ~ProcessGroup() { close_process_group(*this); }

    // The host's pid, which is also the group's id; -1 once closed.
    pid_t host_pid() const noexcept { return pid_; }

    // Takes out this process's end of a piped stream: the writing end of the host's
    // standard input, the reading ends of its standard output and standard error. Empty
    // when the stream was not piped or was already taken. The ends are close-on-exec.
    UniqueFd take_stdin() noexcept { return std::move(stdin_); }
    UniqueFd take_stdout() noexcept { return std::move(stdout_); }
    UniqueFd take_stderr() noexcept { return std::move(stderr_); }

    // The exit code recorded by the first successful wait.
    std::optional<std::uint32_t> recorded_exit_code() const noexcept { return exit_code_; }

private:
    ProcessGroup() = default;

    friend SystemResult<ProcessGroup> spawn_in_process_group(const ProcessCommand&, bool);
    friend SystemStatus terminate_process_group(ProcessGroup&);
    friend SystemResult<std::uint32_t> wait_process_group(ProcessGroup&);
    friend SystemResult<std::optional<std::uint32_t>> check_host_exit(ProcessGroup&);
    friend void close_process_group(ProcessGroup&) noexcept;

    SystemStatus signal_group(int signal);
    SystemStatus signal_host(int signal);
    int waitid_host(siginfo_t& info, int options) noexcept;

    pid_t pid_ = -1;
    UniqueFd pidfd_;  // empty on kernels without pidfd_open
    UniqueFd stdin_;
    UniqueFd stdout_;
    UniqueFd stderr_;
    std::optional<std::uint32_t> exit_code_;
    bool reaped_ = false;
    bool kill_on_close_ = false;
    detail::Watchdog watchdog_;  // with kill_on_close: ends the group if this process dies
};

}  // namespace vesk::process
