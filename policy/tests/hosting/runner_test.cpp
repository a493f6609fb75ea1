#include "policy/src/lifecycle/_helpers/hosting/runner.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/utsname.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "test_support/process_probe.hpp"
#include "policy/src/lifecycle/_helpers/hosting/workers.hpp"

namespace vesk::policy {
namespace {

using namespace std::chrono_literals;
using process::testing::children_of_self;
using process::testing::eventually;
using process::testing::open_fd_count;
using process::testing::thread_count;

// Small limits keep the limit cases fast; the engine's own limits have cases of their own.
constexpr std::uint64_t kSmallStdoutLimit = 100'000;
constexpr std::uint64_t kSmallStderrLimit = 5'000;
const std::string kLargePayload(1 << 20, 'p');  // far more than a pipe holds

// What a run gave, in a form that compares and prints compactly: long outputs are shown
// by their size and whether they are all zero bytes.
std::string show_bytes(const std::string& bytes) {
    if (bytes.size() <= 64) return "\"" + bytes + "\"";
    bool zeros = bytes.find_first_not_of('\0') == std::string::npos;
    return std::to_string(bytes.size()) + (zeros ? " zero bytes" : " bytes");
}

std::string show(const PolicyResult<CustomHostOutput>& result) {
    if (!result.ok()) return "error: " + result.error().message();
    const CustomHostOutput& output = result.value();
    return "exit " + std::to_string(output.exit_code) + ", stdout " + show_bytes(output.stdout_bytes) + ", stderr " +
           show_bytes(output.stderr_bytes);
}

std::string exited(int code, const std::string& out, const std::string& err) {
    CustomHostOutput output{out, err, code};
    return show(PolicyResult<CustomHostOutput>(output));
}

std::string failed(const std::string& message) { return "error: " + message; }

CustomHostInvocation shell(std::string script, std::string payload = "") {
    CustomHostInvocation invocation;
    invocation.program = "/bin/sh";
    invocation.arguments = {"-c", std::move(script)};
    invocation.stdin_bytes = std::move(payload);
    invocation.timeout = HostDuration::from_millis(10'000);
    return invocation;
}

CustomHostInvocation with_limits(CustomHostInvocation invocation) {
    invocation.stdout_limit = kSmallStdoutLimit;
    invocation.stderr_limit = kSmallStderrLimit;
    return invocation;
}

CustomHostInvocation with_timeout(CustomHostInvocation invocation, HostDuration timeout) {
    invocation.timeout = timeout;
    return invocation;
}

struct HostCase {
    std::string name;
    CustomHostInvocation invocation;
    std::string expected;
};

// Every host below that exits 0 reads its whole input first: a host that exits 0 while
// its input is still being written fails the run with the writer's broken pipe.

// A file that exists but may not be executed.
class NotExecutable {
public:
    NotExecutable() {
        char path[] = "/tmp/vesk-host-XXXXXX";
        int fd = ::mkstemp(path);
        path_ = path;
        ::write(fd, "#!/bin/sh\nexit 0\n", 17);
        ::close(fd);
        ::chmod(path, 0644);
    }
    ~NotExecutable() { ::unlink(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A host (perl, which every Debian system has) that runs `before`, moves itself into the
// process group of its parent (this process), passes the small standard-error limit and
// sleeps.
CustomHostInvocation leaves_its_group(const std::string& before) {
    CustomHostInvocation invocation;
    invocation.program = "perl";
    invocation.arguments = {"-e", before + "; setpgrp(0, getpgrp(getppid())) or die \"setpgrp: $!\"; "
                                  "print STDERR \"x\" x " + std::to_string(kSmallStderrLimit + 1) + "; sleep 30"};
    invocation.timeout = HostDuration::from_millis(10'000);
    return invocation;
}

std::vector<HostCase> host_table(const std::string& not_executable) {
    const std::string zeros_out(kSmallStdoutLimit, '\0');
    const std::string zeros_err(kSmallStderrLimit, '\0');
    const std::string out = std::to_string(kSmallStdoutLimit);
    const std::string err = std::to_string(kSmallStderrLimit);
    CustomHostInvocation missing = shell("");
    missing.program = "/nonexistent/vesk-custom-host";
    missing.arguments = {};
    CustomHostInvocation not_runnable = missing;
    not_runnable.program = not_executable;
    CustomHostInvocation huge_out = shell("cat >/dev/null; head -c 16777216 /dev/zero");
    CustomHostInvocation over_out = shell("cat >/dev/null; head -c 16777217 /dev/zero");
    CustomHostInvocation huge_err = shell("cat >/dev/null; head -c 1048576 /dev/zero >&2");
    CustomHostInvocation over_err = shell("cat >/dev/null; head -c 1048577 /dev/zero >&2");
    return {
        {"answers and exits 0", shell("cat", "{\"protocol\":1}"), exited(0, "{\"protocol\":1}\n", "")},
        {"empty payload is one line feed", shell("cat"), exited(0, "\n", "")},
        {"payload bytes pass unchanged", shell("cat", std::string("a\0b\xff", 4)),
         exited(0, std::string("a\0b\xff\n", 5), "")},
        {"reads a payload larger than the pipe", shell("wc -c", kLargePayload), exited(0, "1048577\n", "")},
        {"exits 3 with standard error", shell("cat >/dev/null; echo boom >&2; exit 3"), exited(3, "", "boom\n")},
        {"exits 3 without standard error", shell("exit 3"), exited(3, "", "")},
        {"exits 3 without reading a large payload", shell("echo early; exit 3", kLargePayload),
         exited(3, "early\n", "")},
        {"exits 0 without reading a large payload", shell("exit 0", kLargePayload),
         failed("could not launch custom host: Broken pipe (os error 32)")},
        {"stdout exactly at its limit", with_limits(shell("cat >/dev/null; head -c " + out + " /dev/zero")),
         exited(0, zeros_out, "")},
        {"stdout one byte past its limit", with_limits(shell("cat >/dev/null; head -c " + out + "1 /dev/zero")),
         failed("custom host stdout exceeded its " + out + "-byte capture limit")},
        {"stderr exactly at its limit", with_limits(shell("cat >/dev/null; head -c " + err + " /dev/zero >&2")),
         exited(0, "", zeros_err)},
        {"stderr one byte past its limit",
         with_limits(shell("cat >/dev/null; head -c " + std::to_string(kSmallStderrLimit + 1) + " /dev/zero >&2")),
         failed("custom host stderr exceeded its " + err + "-byte capture limit")},
        {"the first limit notice decides",
         with_limits(shell("head -c " + std::to_string(kSmallStderrLimit + 1) + " /dev/zero >&2; sleep 2; head -c " +
                           std::to_string(kSmallStdoutLimit + 1) + " /dev/zero")),
         failed("custom host stderr exceeded its " + err + "-byte capture limit")},
        {"16 MiB of stdout is accepted", huge_out, exited(0, std::string(16'777'216, '\0'), "")},
        {"one byte more is refused", over_out, failed("custom host stdout exceeded its 16777216-byte capture limit")},
        {"1 MiB of stderr is accepted", huge_err, exited(0, "", std::string(1'048'576, '\0'))},
        {"one byte more of stderr is refused", over_err,
         failed("custom host stderr exceeded its 1048576-byte capture limit")},
        {"sleeps past its timeout", with_timeout(shell("sleep 10"), HostDuration::from_millis(50)),
         failed("custom host exceeded its 50ms execution timeout")},
        {"a zero timeout", with_timeout(shell("sleep 10"), HostDuration{}),
         failed("custom host exceeded its 0ms execution timeout")},
        {"timeout millis round down", with_timeout(shell("sleep 10"), HostDuration{0, 30'999'999}),
         failed("custom host exceeded its 30ms execution timeout")},
        {"the largest timeout in milliseconds runs with a deadline held at the clock's end",
         with_timeout(shell("cat", "x"), HostDuration::from_millis(std::numeric_limits<std::uint64_t>::max())),
         exited(0, "x\n", "")},
        {"a deadline past the nanosecond clock but within the system's seconds saturates",
         with_timeout(shell("cat", "y"), HostDuration{std::uint64_t{1} << 62, 999'999'999}), exited(0, "y\n", "")},
        // The monotonic clock counts whole seconds in a signed 64-bit number: a deadline
        // past that cannot be represented at all.
        {"a deadline past the system's seconds is too large",
         with_timeout(shell("cat", "z"), HostDuration{std::uint64_t{1} << 63, 0}),
         failed("custom host timeout is too large")},
        {"the largest timeout is too large",
         with_timeout(shell("cat", "y"), HostDuration{std::numeric_limits<std::uint64_t>::max(), 999'999'999}),
         failed("custom host timeout is too large")},
        {"a malformed duration is too large", with_timeout(shell("cat"), HostDuration{0, 1'000'000'000}),
         failed("custom host timeout is too large")},
        {"a background child keeps stdout open", shell("cat >/dev/null; sleep 10 & echo answer"),
         exited(0, "answer\n", "")},
        {"a background child keeps stdin open", shell("exec 3<&0; sleep 10 <&3 3<&- & exit 0", kLargePayload),
         failed("could not launch custom host: Broken pipe (os error 32)")},
        // The host itself leaves its group for this process's own group once it has
        // started, then passes its standard-error limit: it must still be ended and reaped.
        {"the host leaves its group", with_limits(leaves_its_group("")),
         failed("custom host stderr exceeded its " + err + "-byte capture limit")},
        {"the host leaves its group, its child stays", with_limits(leaves_its_group("if (!fork()) { sleep 30; exit 0 }")),
         failed("custom host stderr exceeded its " + err + "-byte capture limit")},
        {"killed by a signal", shell("echo partial; kill -KILL $$; sleep 10"), exited(128 + SIGKILL, "partial\n", "")},
        {"terminated by a signal", shell("kill -TERM $$; sleep 10"), exited(128 + SIGTERM, "", "")},
        {"program does not exist", missing,
         failed("could not launch custom host: No such file or directory (os error 2)")},
        {"program is not executable", not_runnable,
         failed("could not launch custom host: Permission denied (os error 13)")},
        {"program name holds NUL", [] {
             CustomHostInvocation invocation = shell("exit 0");
             invocation.program = std::string("/bin/sh\0-x", 10);
             return invocation;
         }(),
         failed("could not launch custom host: program name holds a NUL byte")},
        {"argument holds NUL", shell(std::string("exit\0 0", 7)),
         failed("could not launch custom host: argument 2 holds a NUL byte")},
    };
}

// Nothing of a run may stay behind: no child of this process (reaped or not), no
// descriptor, no thread. Detached workers finish a moment after their done flags are
// set, so descriptors and threads are given a moment to settle.
class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fds_before_ = open_fd_count();
        threads_before_ = thread_count();
    }
    void expect_nothing_left() {
        EXPECT_TRUE(children_of_self().empty());
        EXPECT_TRUE(eventually([&] { return open_fd_count() == fds_before_; }))
            << open_fd_count() << " descriptors open, " << fds_before_ << " before";
        EXPECT_TRUE(eventually([&] { return thread_count() == threads_before_; }))
            << thread_count() << " threads, " << threads_before_ << " before";
    }
    void TearDown() override { expect_nothing_left(); }

    int fds_before_ = 0;
    int threads_before_ = 0;
};

TEST_F(RunnerTest, EveryHostCaseLeavesNothingBehind) {
    NotExecutable not_executable;
    for (const HostCase& c : host_table(not_executable.path())) {
        SCOPED_TRACE(c.name);
        auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(show(run_custom_host(c.invocation)), c.expected);
        // Killed groups end at once: nothing here waits for its sleeping children.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
        expect_nothing_left();
    }
}

TEST_F(RunnerTest, RepeatedRunsFromSeveralThreadsLeakNothing) {
    // Hosts started at the same time from several threads must not hold each other's
    // pipes: each would otherwise wait for the others' hosts to end.
    NotExecutable not_executable;
    const std::vector<HostCase> table = host_table(not_executable.path());
    constexpr int kThreads = 4;
    constexpr int kRounds = 2;
    std::vector<std::string> mismatches[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                for (const HostCase& c : table) {
                    std::string got = show(run_custom_host(c.invocation));
                    if (got != c.expected) mismatches[t].push_back(c.name + ": " + got);
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const auto& list : mismatches) {
        for (const std::string& mismatch : list) ADD_FAILURE() << mismatch;
    }
}

// A process that leaves the group on purpose survives the termination and can hold the
// host's pipes open. Cleanup then gives up after its 2 s, and the readers and the writer
// blocked on those pipes must still be released rather than leak.
TEST_F(RunnerTest, EscapedProcessHoldingThePipesFailsCleanupWithoutLeaking) {
    // The escaped process writes its pid once it has left; the host waits for that.
    char pid_file[] = "/tmp/vesk-escaped-XXXXXX";
    ::close(::mkstemp(pid_file));
    CustomHostInvocation invocation =
        shell(std::string("exec 3<&0; setsid sh -c 'echo $$ > ") + pid_file + "; exec sleep 30' <&3 3<&- & " +
                  "while [ ! -s " + pid_file + " ]; do sleep 0.01; done; exit 0",
              kLargePayload);

    auto started = std::chrono::steady_clock::now();
    // The group ended; the process that left it holds all three pipes, so the workers
    // are not all done by the cleanup deadline.
    EXPECT_EQ(show(run_custom_host(invocation)),
              failed("custom host failed: custom host process group did not terminate within 2000ms"));
    auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_GE(elapsed, 2000ms);
    EXPECT_LT(elapsed, 3500ms);

    pid_t escaped = 0;
    std::ifstream(pid_file) >> escaped;
    ::unlink(pid_file);
    ASSERT_GT(escaped, 0);
    // Still alive, still holding the pipes: the workers were released all the same.
    EXPECT_EQ(::kill(escaped, 0), 0);
    expect_nothing_left();
    ::kill(escaped, SIGKILL);
}

// Makes every worker of one kind throw for as long as the guard lives.
class FaultyWorkers {
public:
    explicit FaultyWorkers(hosting::WorkerKind kind) {
        target_.store(kind);
        hosting::set_worker_fault_hook([](hosting::WorkerKind k) {
            if (k == target_.load()) throw std::runtime_error("injected worker fault");
        });
    }
    ~FaultyWorkers() { hosting::set_worker_fault_hook(nullptr); }

private:
    static inline std::atomic<hosting::WorkerKind> target_{hosting::WorkerKind::Writer};
};

TEST_F(RunnerTest, AWorkerThatThrowsIsReportedNotFatal) {
    const std::string stopped = failed("custom host failed: custom host I/O worker stopped without a result");
    {
        FaultyWorkers faulty(hosting::WorkerKind::Writer);
        EXPECT_EQ(show(run_custom_host(shell("cat", "payload"))), stopped);
    }
    {
        FaultyWorkers faulty(hosting::WorkerKind::Capture);
        EXPECT_EQ(show(run_custom_host(shell("cat", "payload"))), stopped);
    }
    {
        // A reaper that ends without an answer counts as a group that did not end; it
        // still releases the group on its way out.
        FaultyWorkers faulty(hosting::WorkerKind::Reaper);
        EXPECT_EQ(show(run_custom_host(shell("cat", "payload"))),
                  failed("custom host failed: custom host process group did not terminate within 2000ms"));
    }
}

// An embedding process that ignores SIGCHLD has its children reaped by the kernel at
// once. The host's exit status is then read from what the kernel keeps for its pidfd
// (Linux 6.15 and later), so the run goes on as in any other process.
TEST_F(RunnerTest, IgnoredSigchldKeepsTheExitCode) {
    struct utsname system {};
    ASSERT_EQ(::uname(&system), 0);
    int major = 0;
    int minor = 0;
    std::sscanf(system.release, "%d.%d", &major, &minor);
    if (major < 6 || (major == 6 && minor < 15)) GTEST_SKIP() << "the kernel keeps no exit status for a pidfd";
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
    const std::string quick = show(run_custom_host(shell("cat", "x")));
    const std::string slow = show(run_custom_host(shell("cat; sleep 0.05; exit 3", "x")));
    const std::string hanging = show(run_custom_host(with_timeout(shell("sleep 30", "x"), HostDuration::from_millis(100))));
    ::sigaction(SIGCHLD, &previous, nullptr);
    EXPECT_EQ(quick, "exit 0, stdout \"x\n\", stderr \"\"");
    EXPECT_EQ(slow, "exit 3, stdout \"x\n\", stderr \"\"");
    EXPECT_EQ(hanging, "error: custom host exceeded its 100ms execution timeout");
}

// The caller's interruption check is asked at every polling step: a true answer ends
// the host's group and reaps it like a timeout does, and the run answers "interrupted".
// A check that never answers true changes nothing.
TEST_F(RunnerTest, InterruptCheckEndsTheRun) {
    int asked = 0;
    CustomHostInvocation interrupted = shell("echo started; sleep 30", "x");
    interrupted.interrupted = [&asked] { return ++asked == 3; };
    EXPECT_EQ(show(run_custom_host(interrupted)), failed("interrupted"));
    EXPECT_EQ(asked, 3);

    int patient = 0;
    CustomHostInvocation quiet = shell("cat; sleep 0.05", "x");
    quiet.interrupted = [&patient] { return ++patient < 0; };
    EXPECT_EQ(show(run_custom_host(quiet)), "exit 0, stdout \"x\n\", stderr \"\"");
    EXPECT_GT(patient, 0);
}

// The embedding process may catch signals without SA_RESTART (a SIGCHLD handler, a
// timer): every call the run makes on its own thread must carry on through EINTR.
TEST_F(RunnerTest, SignalsCaughtWithoutRestartChangeNothing) {
    static std::atomic<int> caught{0};
    struct sigaction count {};
    count.sa_handler = [](int) { caught.fetch_add(1, std::memory_order_relaxed); };
    sigemptyset(&count.sa_mask);
    struct sigaction previous_child {}, previous_alarm {};
    ASSERT_EQ(::sigaction(SIGCHLD, &count, &previous_child), 0);
    ASSERT_EQ(::sigaction(SIGALRM, &count, &previous_alarm), 0);
    itimerval every_half_millisecond{{0, 500}, {0, 500}};
    itimerval stopped{};
    ASSERT_EQ(::setitimer(ITIMER_REAL, &every_half_millisecond, nullptr), 0);
    const std::string large = show(run_custom_host(shell("wc -c", kLargePayload)));
    const std::string early = show(run_custom_host(shell("echo early; exit 3", kLargePayload)));
    const std::string late = show(run_custom_host(with_timeout(shell("sleep 10"), HostDuration::from_millis(100))));
    ::setitimer(ITIMER_REAL, &stopped, nullptr);
    ::sigaction(SIGALRM, &previous_alarm, nullptr);
    ::sigaction(SIGCHLD, &previous_child, nullptr);
    EXPECT_GT(caught.load(), 10);
    EXPECT_EQ(large, exited(0, "1048577\n", ""));
    EXPECT_EQ(early, exited(3, "early\n", ""));
    EXPECT_EQ(late, failed("custom host exceeded its 100ms execution timeout"));
}

TEST(HostDurationTest, MillisAndSaturation) {
    EXPECT_EQ(HostDuration::from_millis(1500).seconds, 1u);
    EXPECT_EQ(HostDuration::from_millis(1500).nanos, 500'000'000u);
    EXPECT_EQ(HostDuration::from_millis(1500).millis(), 1500u);
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(HostDuration::from_millis(kMax).millis(), kMax);
    EXPECT_EQ((HostDuration{kMax / 1000, 999'999'999}.millis()), kMax);
    EXPECT_EQ((HostDuration{kMax / 1000 + 1, 0}.millis()), kMax);
    EXPECT_EQ((HostDuration{0, 999'999}.millis()), 0u);
}

}  // namespace
}  // namespace vesk::policy
