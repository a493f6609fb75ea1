// Reads a whole EvaluateRequest text into the fact records, the way evaluate_json
// does, and prints its figures as one JSON line: the best time of REPEATS reads, the
// record counts, and memory. Memory is measured in a fresh process (`memory` mode):
// the peak resident size reached while the text is loaded and read, above what the
// process held before loading it, against the size of the text.
//
// usage: vesk_facts_bench REQUEST [REPEATS]
//        vesk_facts_bench REQUEST memory

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/common.hpp"
#include "src/facts/request_json.hpp"

namespace {

using vesk::bench::status_kb;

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
        if (!vesk::bench::read_file(argv[1], text)) return 2;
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
    if (!vesk::bench::read_file(argv[1], text)) return 2;
    double best = 1e9;
    std::size_t models = 0, tests = 0, resources = 0, declarations = 0;
    for (int i = 0; i < repeats; ++i) {
        vesk::facts::EvaluateRequest request;  // destroyed after the timed read
        best = std::min(best, vesk::bench::elapsed_seconds([&] { request = read_or_die(text); }));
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
