#include "platform/process/process_group.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "test_support/process_probe.hpp"

namespace vesk::process {
namespace {

using namespace std::chrono_literals;
using testing::children_of_self;
using testing::eventually;
using testing::has_ended;
using testing::open_fd_count;
using testing::read_stat;

ProcessCommand shell(std::string script) { return ProcessCommand{"/bin/sh", {"-c", std::move(script)}}; }

ProcessGroup spawn_ok(const ProcessCommand& command, bool kill_on_close = true) {
    auto result = spawn_in_process_group(command, kill_on_close);
    if (!result.ok()) {
        ADD_FAILURE() << "spawn failed: " << result.error().text;
        std::abort();
    }
    return std::move(result).value();
}

// Reads until the end of the stream.
std::string read_all(UniqueFd fd) {
    std::string text;
    char block[4096];
    for (;;) {
        ssize_t n = ::read(fd.get(), block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return text;
        text.append(block, static_cast<std::size_t>(n));
    }
}

// Reads one line (the host's report of a pid) without waiting for the end of the stream.
std::string read_line(int fd) {
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

std::uint32_t wait_ok(ProcessGroup& group) {
    auto result = wait_process_group(group);
    if (!result.ok()) {
        ADD_FAILURE() << "wait failed: " << result.error().text;
        return 0xffffffffu;
    }
    return result.value();
}

std::optional<std::uint32_t> check_ok(ProcessGroup& group) {
    auto result = check_host_exit(group);
    EXPECT_TRUE(result.ok()) << result.error().text;
    return result.ok() ? result.value() : std::nullopt;
}

// Every test ends with the same descriptors open as at its start and no child of this
// process left, reaped or not.
class ProcessGroupTest : public ::testing::Test {
protected:
    void SetUp() override { fds_before_ = open_fd_count(); }
    void TearDown() override {
        EXPECT_EQ(open_fd_count(), fds_before_);
        EXPECT_TRUE(children_of_self().empty());
    }
    int fds_before_ = 0;
};

TEST_F(ProcessGroupTest, HostLeadsANewGroupAndTerminateEndsItWithSigkillCode) {
    ProcessGroup group = spawn_ok(shell("echo $$; exec sleep 30"));
    UniqueFd out = group.take_stdout();
    pid_t pid = group.host_pid();
    EXPECT_EQ(read_line(out.get()), std::to_string(pid));
    EXPECT_EQ(read_stat(pid).pgrp, pid);
    EXPECT_NE(read_stat(pid).pgrp, read_stat(::getpid()).pgrp);

    EXPECT_FALSE(check_ok(group).has_value()) << "a running host has no exit code";
    EXPECT_TRUE(terminate_process_group(group).ok());
    EXPECT_EQ(wait_ok(group), 128u + SIGKILL);
    EXPECT_EQ(group.recorded_exit_code(), std::optional<std::uint32_t>(128u + SIGKILL));
}

TEST_F(ProcessGroupTest, TerminateEndsTheHostsChildrenToo) {
    ProcessGroup group = spawn_ok(shell("sleep 30 & echo $!; sleep 30 & echo $!; wait"));
    UniqueFd out = group.take_stdout();
    pid_t first = std::stoi(read_line(out.get()));
    pid_t second = std::stoi(read_line(out.get()));
    EXPECT_EQ(read_stat(first).pgrp, group.host_pid());
    EXPECT_EQ(read_stat(second).pgrp, group.host_pid());

    EXPECT_TRUE(terminate_process_group(group).ok());
    EXPECT_EQ(wait_ok(group), 128u + SIGKILL);
    EXPECT_TRUE(eventually([&] { return has_ended(first) && has_ended(second); }));
}

// A host can leave its own group (setpgid into another group of its session). It is
// still ended by terminate and by close, and reaped: it is this process's child.
ProcessCommand leaves_its_group() {
    // perl, which every Debian system has, reports its child's pid once it has left.
    return ProcessCommand{"perl",
                          {"-e", "$| = 1; my $child = fork() // die; if (!$child) { sleep 30; exit 0 } "
                                 "setpgrp(0, getpgrp(getppid())) or die \"setpgrp: $!\"; print \"$child\\n\"; "
                                 "sleep 30"}};
}

TEST_F(ProcessGroupTest, TerminateEndsAHostThatLeftItsGroup) {
    ProcessGroup group = spawn_ok(leaves_its_group());
    UniqueFd out = group.take_stdout();
    pid_t child = std::stoi(read_line(out.get()));
    EXPECT_EQ(read_stat(group.host_pid()).pgrp, read_stat(::getpid()).pgrp);
    EXPECT_EQ(read_stat(child).pgrp, group.host_pid());

    EXPECT_TRUE(terminate_process_group(group).ok());
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(wait_ok(group), 128u + SIGKILL);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_TRUE(eventually([&] { return has_ended(child); }));
}

TEST_F(ProcessGroupTest, CloseEndsAndReapsAHostThatLeftItsGroup) {
    pid_t host = 0;
    pid_t child = 0;
    auto started = std::chrono::steady_clock::now();
    {
        ProcessGroup group = spawn_ok(leaves_its_group());
        UniqueFd out = group.take_stdout();
        child = std::stoi(read_line(out.get()));
        host = group.host_pid();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_NE(read_stat(host).ppid, ::getpid()) << "the host is reaped, not left a zombie";
    EXPECT_TRUE(eventually([&] { return has_ended(child); }));
}

TEST_F(ProcessGroupTest, CloseKillsARunningGroupAndReapsTheHost) {
    pid_t child = 0;
    auto started = std::chrono::steady_clock::now();
    {
        ProcessGroup group = spawn_ok(shell("sleep 30 & echo $!; exec sleep 30"));
        UniqueFd out = group.take_stdout();
        child = std::stoi(read_line(out.get()));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_TRUE(eventually([&] { return has_ended(child); }));
}

TEST_F(ProcessGroupTest, ExitCheckNeverReapsAndWaitReturnsTheHostsOwnCode) {
    ProcessGroup group = spawn_ok(shell("exit 7"));
    std::optional<std::uint32_t> code;
    ASSERT_TRUE(eventually([&] { return (code = check_ok(group)).has_value(); }));
    EXPECT_EQ(*code, 7u);
    // Still a zombie: the group id cannot have been reused, so terminating is safe.
    EXPECT_EQ(read_stat(group.host_pid()).state, 'Z');
    EXPECT_EQ(check_ok(group), std::optional<std::uint32_t>(7u));
    EXPECT_FALSE(group.recorded_exit_code().has_value()) << "the exit check records nothing";
    EXPECT_TRUE(terminate_process_group(group).ok());
    EXPECT_EQ(wait_ok(group), 7u);

    // A second wait answers from the record without touching the process.
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(wait_ok(group), 7u);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 100ms);
}

TEST_F(ProcessGroupTest, SignalDeathReportsOneHundredTwentyEightPlusTheSignal) {
    ProcessGroup group = spawn_ok(shell("kill -TERM $$; sleep 5"));
    EXPECT_EQ(wait_ok(group), 128u + SIGTERM);
}

TEST_F(ProcessGroupTest, ChildStartsWithDefaultSignalsAndNoInheritedDescriptors) {
    // A descriptor without close-on-exec and an ignored, blocked signal in this process
    // must not reach the host.
    int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &ignore, &previous), 0);
    sigset_t block, previous_mask;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR2);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &block, &previous_mask), 0);

    // Each program reports on itself, as it was started (a shell would report its own
    // masks and descriptors, which it changes as it runs its commands).
    ProcessGroup signals = spawn_ok(ProcessCommand{"grep", {"-E", "^Sig(Blk|Ign)", "/proc/self/status"}});
    ProcessGroup descriptors = spawn_ok(ProcessCommand{"ls", {"/proc/self/fd"}});
    ::sigaction(SIGUSR1, &previous, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
    ::close(leaked);

    EXPECT_EQ(read_all(signals.take_stdout()), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
    EXPECT_EQ(wait_ok(signals), 0u);
    // 3 is the descriptor ls opens to read the folder.
    EXPECT_EQ(read_all(descriptors.take_stdout()), "0\n1\n2\n3\n");
    EXPECT_EQ(wait_ok(descriptors), 0u);
}

TEST_F(ProcessGroupTest, StreamsCanBePipedOrNulled) {
    ProcessCommand command = shell("read line; echo \"got $line\"; echo err >&2");
    ProcessGroup group = spawn_ok(command);
    UniqueFd in = group.take_stdin();
    ASSERT_TRUE(in.valid());
    EXPECT_FALSE(group.take_stdin().valid()) << "an end is taken out once";
    ASSERT_EQ(::write(in.get(), "abc\n", 4), 4);
    in.reset();
    EXPECT_EQ(read_all(group.take_stdout()), "got abc\n");
    EXPECT_EQ(read_all(group.take_stderr()), "err\n");
    EXPECT_EQ(wait_ok(group), 0u);

    command.stdin_mode = Stdio::Null;
    command.stderr_mode = Stdio::Null;
    ProcessGroup nulled = spawn_ok(command);
    EXPECT_FALSE(nulled.take_stdin().valid());
    EXPECT_FALSE(nulled.take_stderr().valid());
    EXPECT_EQ(read_all(nulled.take_stdout()), "got \n");
    EXPECT_EQ(wait_ok(nulled), 0u);
}

TEST_F(ProcessGroupTest, WorksWhenThisProcessHasClosedItsStandardStreams) {
    int saved_in = ::dup(0);
    int saved_out = ::dup(1);
    ASSERT_GE(saved_in, 0);
    ASSERT_GE(saved_out, 0);
    ::close(0);
    ::close(1);
    std::string echoed;
    std::uint32_t code = 0;
    {
        // The new pipes would land on descriptors 0 and 1 without care.
        ProcessGroup group = spawn_ok(ProcessCommand{"cat", {}});
        UniqueFd in = group.take_stdin();
        ASSERT_EQ(::write(in.get(), "payload", 7), 7);
        in.reset();
        echoed = read_all(group.take_stdout());
        code = wait_ok(group);
    }
    ::dup2(saved_in, 0);
    ::dup2(saved_out, 1);
    ::close(saved_in);
    ::close(saved_out);
    EXPECT_EQ(echoed, "payload");
    EXPECT_EQ(code, 0u);
}

TEST_F(ProcessGroupTest, RefusesWhatCannotBeStarted) {
    char dir_template[] = "/tmp/vesk-process-XXXXXX";
    ASSERT_NE(::mkdtemp(dir_template), nullptr);
    std::string not_executable = std::string(dir_template) + "/host.sh";
    std::ofstream(not_executable) << "#!/bin/sh\nexit 0\n";
    ::chmod(not_executable.c_str(), 0644);

    struct Case {
        const char* name;
        ProcessCommand command;
        int code;
        std::string text;
    };
    const Case cases[] = {
        {"missing program", {"/nonexistent/vesk-host", {}}, ENOENT, "No such file or directory (os error 2)"},
        {"missing in PATH", {"vesk-host-that-does-not-exist", {}}, ENOENT, "No such file or directory (os error 2)"},
        {"not executable", {not_executable, {}}, EACCES, "Permission denied (os error 13)"},
        {"NUL in program", {std::string("/bin/sh\0x", 9), {}}, EINVAL, "program name holds a NUL byte"},
        {"NUL in argument", {"/bin/sh", {"-c", std::string("exit\0 3", 7)}}, EINVAL, "argument 2 holds a NUL byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = spawn_in_process_group(c.command, true);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code, c.code);
        EXPECT_EQ(result.error().text, c.text);
    }
    EXPECT_TRUE(validate_command(ProcessCommand{"/bin/sh", {"-c", "exit 0"}}).ok());
    ::unlink(not_executable.c_str());
    ::rmdir(dir_template);
}

// Daemons often ignore SIGCHLD, which has the kernel reap their children at once, and
// other code in a process may reap any child with waitpid(-1). Neither takes the host's
// exit status from its group.
TEST_F(ProcessGroupTest, ExitStatusSurvivesIgnoredSigchldAndForeignReaping) {
    struct sigaction ignore {};
    struct sigaction saved {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &saved), 0);

    ProcessGroup exits = spawn_ok(shell("exit 3"));
    EXPECT_TRUE(eventually([&] { return check_ok(exits).has_value(); }));
    EXPECT_EQ(check_ok(exits), std::optional<std::uint32_t>(3u));
    EXPECT_EQ(wait_ok(exits), 3u);

    ProcessGroup hangs = spawn_ok(shell("exec sleep 30"));
    EXPECT_TRUE(terminate_process_group(hangs).ok());
    EXPECT_EQ(wait_ok(hangs), 128u + SIGKILL);
    ::sigaction(SIGCHLD, &saved, nullptr);

    // Another part of the process reaps the host before the group looks.
    ProcessGroup reaped = spawn_ok(shell("exit 4"));
    int status = 0;
    EXPECT_EQ(::waitpid(-1, &status, 0), reaped.host_pid());
    EXPECT_EQ(check_ok(reaped), std::optional<std::uint32_t>(4u));
    EXPECT_EQ(wait_ok(reaped), 4u);
}

// A caller killed while its host runs takes the host with it.
TEST_F(ProcessGroupTest, HostDiesWithAKilledCaller) {
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t caller = ::fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        // The caller starts a host, tells its pid, and waits to be killed.
        auto spawned = spawn_in_process_group(shell("exec sleep 60"), true);
        if (!spawned.ok()) ::_exit(1);
        const std::string line = std::to_string(spawned->host_pid()) + "\n";
        if (::write(report[1], line.data(), line.size()) < 0) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(report[1]);
    const std::string line = read_line(report[0]);
    ::close(report[0]);
    ASSERT_FALSE(line.empty());
    const pid_t host = std::stoi(line);
    const int host_fd = static_cast<int>(::syscall(SYS_pidfd_open, host, 0));
    ASSERT_GE(host_fd, 0);
    ::kill(caller, SIGKILL);
    ::waitpid(caller, nullptr, 0);
    pollfd ended{host_fd, POLLIN, 0};
    const bool died = ::poll(&ended, 1, 30000) == 1;
    EXPECT_TRUE(died) << "the host outlived its caller";
    if (!died) ::kill(host, SIGKILL);
    ::close(host_fd);
}

// A caller killed while its host runs takes the whole group with it: the host's own
// children too, which carry no parent-death signal of their own.
TEST_F(ProcessGroupTest, HostsChildrenDieWithAKilledCaller) {
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t caller = ::fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        // The caller starts a host with two children, tells their pids, and waits to be
        // killed.
        auto spawned = spawn_in_process_group(shell("sleep 61 & echo $!; sleep 62 & echo $!; wait"), true);
        if (!spawned.ok()) ::_exit(1);
        UniqueFd out = spawned->take_stdout();
        const std::string line = read_line(out.get()) + " " + read_line(out.get()) + "\n";
        if (::write(report[1], line.data(), line.size()) < 0) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(report[1]);
    const std::string line = read_line(report[0]);
    ::close(report[0]);
    pid_t first = 0;
    pid_t second = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %d", &first, &second), 2) << line;
    EXPECT_FALSE(has_ended(first));
    ::kill(caller, SIGKILL);
    ::waitpid(caller, nullptr, 0);
    const bool ended = eventually([&] { return has_ended(first) && has_ended(second); });
    EXPECT_TRUE(ended) << "the host's children outlived its caller";
    if (!ended) {
        ::kill(first, SIGKILL);
        ::kill(second, SIGKILL);
    }
}

// With kill_on_close the group has a watchdog, a child of ours leading a group of its
// own (outside ours and the host's), which closing the group ends and reaps (the
// fixture checks that no child is left). Without it there is none.
TEST_F(ProcessGroupTest, WatchdogOnlyWithKillOnClose) {
    {
        ProcessGroup group = spawn_ok(shell("exec sleep 30"));
        std::vector<pid_t> children = children_of_self();
        ASSERT_EQ(children.size(), 2u);
        const pid_t watchdog = children[0] == group.host_pid() ? children[1] : children[0];
        EXPECT_EQ(read_stat(watchdog).pgrp, watchdog);
        const std::string fds = "/proc/" + std::to_string(watchdog) + "/fd";
        EXPECT_TRUE(eventually([&] { return testing::count_entries(fds.c_str()) == 2; }))
            << "the watchdog keeps its lifeline and its signal descriptor, nothing else";
    }
    pid_t host = 0;
    {
        ProcessGroup group = spawn_ok(shell("exec sleep 30"), false);
        host = group.host_pid();
        EXPECT_EQ(children_of_self().size(), 1u);
        EXPECT_TRUE(terminate_process_group(group).ok());
        EXPECT_EQ(wait_ok(group), 128u + SIGKILL);
    }
    EXPECT_TRUE(has_ended(host));
}

TEST_F(ProcessGroupTest, ErrorKindsUsedByCleanup) {
    EXPECT_TRUE(SystemError::from_errno(ESRCH).is_not_found());
    EXPECT_TRUE(SystemError::from_errno(ENOENT).is_not_found());
    EXPECT_TRUE(SystemError::from_errno(EINVAL).is_invalid_input());
    EXPECT_FALSE(SystemError::from_errno(EPERM).is_not_found());
    EXPECT_FALSE(SystemError::from_errno(EPERM).is_invalid_input());
    EXPECT_EQ(SystemError::from_errno(EPIPE).text, "Broken pipe (os error 32)");
}

}  // namespace
}  // namespace vesk::process
