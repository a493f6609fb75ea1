#pragma once
// What the benchmarks share: reading an input file whole, timing a run, and the
// process's memory as the kernel reports it.

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace vesk::bench {

// The whole file at `path` into `text`; false when it cannot be read.
inline bool read_file(const std::filesystem::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamsize size = in.tellg();
    in.seekg(0);
    text.resize(static_cast<std::size_t>(size));
    return static_cast<bool>(in.read(text.data(), size));
}

// The seconds one call of `f` takes.
template <class F>
double elapsed_seconds(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The processor seconds (user and system) the process spends in one call of `f`. On a
// busy machine this moves far less than the wall clock, which also counts the time
// spent waiting for a processor.
template <class F>
double cpu_seconds(F&& f) {
    auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    };
    const double t0 = now();
    f();
    return now() - t0;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), or 0 when unavailable.
inline long status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
    return 0;
}

}  // namespace vesk::bench
