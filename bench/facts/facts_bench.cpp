// Reads a whole EvaluateRequest text into the fact records, the way evaluate_json
// does, and prints its figures as one JSON line: the best time of REPEATS reads, the
// record counts, and memory. Memory is measured in a fresh process (`memory` mode):
// the peak resident size reached while the text is loaded and read, above what the
// process held before loading it, against the size of the text.
//
// usage: vesk_facts_bench REQUEST [REPEATS]
//        vesk_facts_bench REQUEST memory

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "src/facts/request.hpp"

namespace {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), or 0 when unavailable.
long status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
    return 0;
}

bool load(const char* path, std::string& text) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamsize size = in.tellg();
    in.seekg(0);
    text.resize(static_cast<std::size_t>(size));
    return static_cast<bool>(in.read(text.data(), size));
}

vesk::facts::EvaluateRequest read_or_die(const std::string& text) {
    auto r = vesk::facts::parse_evaluate_request(text);
    if (!r.ok()) {
        std::fprintf(stderr, "request read failed: %s\n", r.error().c_str());
        std::exit(1);
    }
    return std::move(r).value();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s REQUEST [REPEATS|memory]\n", argv[0]);
        return 2;
    }
    const std::string mode = argc > 2 ? argv[2] : "5";
    std::string text;

    if (mode == "memory") {
        const long before_kb = status_kb("VmRSS");
        if (!load(argv[1], text)) return 2;
        const long loaded_kb = status_kb("VmRSS");
        const vesk::facts::EvaluateRequest request = read_or_die(text);
        const long peak_kb = status_kb("VmHWM");
        const double size_kb = static_cast<double>(text.size()) / 1024.0;
        std::printf("{\"bytes\":%zu,\"models\":%zu,\"peak_over_size\":%.3f,\"records_over_size\":%.3f}\n", text.size(),
                    request.models.size(), static_cast<double>(peak_kb - before_kb) / size_kb,
                    static_cast<double>(peak_kb - loaded_kb) / size_kb);
        return 0;
    }

    const int repeats = std::max(1, std::atoi(mode.c_str()));
    if (!load(argv[1], text)) return 2;
    double best = 1e9;
    std::size_t models = 0, tests = 0, resources = 0, declarations = 0;
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        vesk::facts::EvaluateRequest request = read_or_die(text);
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
        models = request.models.size();
        tests = request.sql_tests.size();
        resources = request.scope_index.resources.size();
        declarations = request.scope_index.declarations.size();
    }
    std::printf("{\"bytes\":%zu,\"models\":%zu,\"sql_tests\":%zu,\"resources\":%zu,\"declarations\":%zu,"
                "\"read_request\":%.6f}\n",
                text.size(), models, tests, resources, declarations, best);
    return 0;
}
