#pragma once
// What a test can see of this process from /proc: open descriptors, threads, and the
// children it has not reaped. Shared by the tests of the process group and of the
// custom-host runner.

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vesk::process::testing {

inline int count_entries(const char* path) {
    DIR* dir = ::opendir(path);
    if (!dir) return -1;
    int count = 0;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(dir);
    return count;
}

// Open descriptors of this process, not counting the one that lists them.
inline int open_fd_count() { return count_entries("/proc/self/fd") - 1; }

inline int thread_count() { return count_entries("/proc/self/task"); }

struct ProcStat {
    bool exists = false;
    char state = '?';
    pid_t ppid = 0;
    pid_t pgrp = 0;
};

inline ProcStat read_stat(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    ProcStat stat;
    if (!std::getline(in, line)) return stat;
    // The command name sits in parentheses and may itself hold spaces and parentheses.
    auto close = line.rfind(')');
    if (close == std::string::npos) return stat;
    std::istringstream rest(line.substr(close + 1));
    rest >> stat.state >> stat.ppid >> stat.pgrp;
    stat.exists = true;
    return stat;
}

// A process that no longer runs: gone from /proc, or a zombie waiting for its parent.
inline bool has_ended(pid_t pid) {
    ProcStat stat = read_stat(pid);
    return !stat.exists || stat.state == 'Z' || stat.state == 'X';
}

// Every process whose parent is this process, reaped or not.
inline std::vector<pid_t> children_of_self() {
    std::vector<pid_t> children;
    pid_t self = ::getpid();
    DIR* dir = ::opendir("/proc");
    if (!dir) return children;
    while (dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0') continue;
        if (read_stat(static_cast<pid_t>(pid)).ppid == self) children.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(dir);
    return children;
}

// Polls `done` every millisecond until it holds or `limit` passes; returns its last value.
template <typename Predicate>
bool eventually(Predicate done, std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace vesk::process::testing
