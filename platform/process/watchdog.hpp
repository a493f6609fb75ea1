#pragma once
// The watchdog of a process group that kills its members when it is closed: a small
// process that ends the group when the process holding the group dies without
// closing it (killed with SIGKILL, say), so that the host's own children do not
// outlive their caller.
//
// How it works:
//  - It is started before the host, as a child of this process that shares its memory
//    (as a thread would, so starting it costs no copy of the caller, however large) but
//    runs on a stack of its own and makes system calls directly, never through the C
//    library, which would write the calling thread's errno. It keeps only one
//    descriptor: the reading end of a pipe, the lifeline, whose writing end only this
//    process holds (close-on-exec, so no program this process starts inherits it).
//  - It leads a process group of its own, outside the host's and the caller's groups,
//    so that neither the host ending its own group nor a signal to the caller's job
//    reaches it, and it blocks every signal.
//  - The host, between joining its new group and running its program, writes its pid
//    (the group's id) into the lifeline. So the watchdog knows the group before any of
//    the host's code runs; a host whose write fails (the watchdog is gone) never starts.
//  - The lifeline reaching its end of file means every holder of its writing end is
//    gone: the caller died, or exec'd. The watchdog then kills the whole group
//    (SIGKILL) and ends.
//  - It carries a parent-death signal (SIGTERM, which it reads from a signalfd), for a
//    caller that dies while a copy of the writing end lives on in a process the caller
//    forked without exec; and it checks its parent after setting the signal, so a
//    caller that died before that is caught too. Either way it takes what the lifeline
//    already holds, kills the group if it learnt one, and ends.
//  - When the group is closed normally the group has already been killed; the watchdog
//    is then killed itself (SIGKILL, before the lifeline closes, so it never acts on a
//    group id that may be free again) and reaped. Its exit signal is none, so it sends
//    this process no SIGCHLD and no waitpid(-1) without __WALL can take it.
//
// On a system other than Linux on x86-64 or AArch64 no watchdog is started, and a
// killed caller leaves the host's children running.

#include <sys/types.h>

#include "platform/files/system_error.hpp"
#include "platform/files/unique_fd.hpp"

namespace vesk::process::detail {

class Watchdog {
public:
    // Starts a watchdog; an empty one where none can be built.
    static files::SystemResult<Watchdog> start();

    Watchdog() = default;
    Watchdog(Watchdog&& other) noexcept;
    Watchdog& operator=(Watchdog&& other) noexcept;
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog() { stand_down(); }

    // The writing end of the lifeline, for the host to write its pid into; -1 when empty.
    int lifeline() const noexcept { return lifeline_.get(); }
    pid_t pid() const noexcept { return pid_; }

    // Ends the watchdog without letting it act (the caller has dealt with the group),
    // reaps it and closes the lifeline. Doing it twice does nothing more.
    void stand_down() noexcept;

private:
    pid_t pid_ = -1;
    files::UniqueFd pidfd_;
    files::UniqueFd lifeline_;
    void* stack_ = nullptr;
};

}  // namespace vesk::process::detail
