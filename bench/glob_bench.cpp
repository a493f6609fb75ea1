// Glob matching figures, on one core: a pattern of 200 stars against a 10 KiB path
// (the first match of a fresh glob, then the mean of 100 later matches of the same
// glob), and a set of 1,000 patterns (its build, then the mean match of 20,000 paths on a
// fresh set's first pass and on later passes).
// Each figure is processor time, the best of ROUNDS runs.
//
// usage: vesk_glob_bench [ROUNDS]   (ROUNDS defaults to 5)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench/common.hpp"
#include "platform/glob/glob.hpp"

namespace {

using vesk::bench::cpu_seconds;
using vesk::glob::Glob;
using vesk::glob::GlobSet;

Glob compile(const std::string& pattern) {
    auto glob = Glob::compile(pattern, vesk::glob::Options{true});
    if (!glob.ok()) {
        std::fprintf(stderr, "%s\n", std::string(glob.error()).c_str());
        std::exit(1);
    }
    return std::move(glob).value();
}

// The fewest microseconds that `run` reports over `rounds` calls.
template <class Run>
double best_micros(int rounds, Run&& run) {
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) best = std::min(best, run() * 1e6);
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (argc > 2 || rounds < 1) {
        std::fprintf(stderr, "usage: vesk_glob_bench [ROUNDS]\n");
        return 2;
    }
    // The match results are summed and printed, so that no match can be left out.
    std::size_t matched = 0;

    std::string pattern;
    for (int i = 0; i < 200; ++i) pattern += "*a";
    const std::string path(10 * 1024, 'a');
    const double first = best_micros(rounds, [&] {
        const Glob fresh = compile(pattern);
        return cpu_seconds([&] { matched += fresh.is_match(path); });
    });
    const Glob stars = compile(pattern);
    matched += stars.is_match(path);
    const double later = best_micros(rounds, [&] {
        return cpu_seconds([&] {
            for (int i = 0; i < 100; ++i) matched += stars.is_match(path);
        }) / 100;
    });
    std::printf("200-star pattern, 10 KiB path: first match %.1f us, later matches %.1f us each\n", first, later);

    std::vector<Glob> globs;
    for (int i = 0; i < 1000; ++i)
        globs.push_back(compile("models/d" + std::to_string(i % 50) + "/**/*_" + std::to_string(i) + ".sql"));
    std::vector<std::string> paths;
    for (int i = 0; i < 20000; ++i)
        paths.push_back("models/d" + std::to_string(i % 60) + "/sub/x_" + std::to_string(i % 1200) + ".sql");
    const double built = best_micros(rounds, [&] {
        return cpu_seconds([&] { matched += GlobSet::build(globs).ok(); });
    });
    std::size_t set_matches = 0;
    auto match_paths = [&](const GlobSet& set) {
        set_matches = 0;
        return cpu_seconds([&] {
            for (const std::string& p : paths) set_matches += set.is_match(p);
        }) / static_cast<double>(paths.size());
    };
    // A fresh set's first pass builds the states its paths reach; later passes reuse them.
    const double first_pass = best_micros(rounds, [&] { return match_paths(GlobSet::build(globs).value()); });
    const GlobSet set = GlobSet::build(globs).value();
    match_paths(set);
    const double later_pass = best_micros(rounds, [&] { return match_paths(set); });
    std::printf("1000-pattern set: built in %.1f us; %zu paths (%zu matched): %.3f us a path on the first pass, "
                "%.3f us on later passes\n",
                built, paths.size(), set_matches, first_pass, later_pass);
    std::printf("processor time, best of %d runs (%zu matches in all)\n", rounds, matched);
    return 0;
}
