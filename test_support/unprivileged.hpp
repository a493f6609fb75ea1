#pragma once
// Runs part of a test as an unprivileged user when the tests run as the superuser (as
// they do in CI), so that paths which only permissions reach are tested there too.

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace vesk::testing {

// Runs `body` here when this process is not the superuser. Otherwise runs it in a
// child process that first gives up every privilege (supplementary groups, group and
// user, all set to those of "nobody", or 65534 where there is no such user); the
// child's failures are printed as they happen, and the test fails when the child
// reports any. Where privileges cannot be given up the test is skipped.
template <typename Body>
void run_unprivileged(Body body) {
    if (::geteuid() != 0) {
        body();
        return;
    }
    uid_t uid = 65534;
    gid_t gid = 65534;
    if (const passwd* nobody = ::getpwnam("nobody")) {
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(77);
        if (::geteuid() == 0 || ::setuid(0) == 0) ::_exit(77);  // still privileged: nothing would be tested
        body();
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "could not give up the superuser's privileges";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the part run as an unprivileged user failed (status " << status << "), as reported above";
}

}  // namespace vesk::testing
