// Evaluates one request twice through the engine's core, the way evaluate_json does:
// first with an empty cache (every model misses and is written), then again (every
// model hits). Prints one JSON line: the request's size and model count, the best time
// of reading the request alone, both evaluation times, their cache counters, and the
// process's peak resident memory above what it held before the request was loaded.
//
// usage: vesk_engine_bench REQUEST

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/common.hpp"
#include "src/engine/engine.hpp"
#include "src/facts/request.hpp"

namespace {

using vesk::bench::elapsed_seconds;
using vesk::bench::status_kb;

// The counters of a result text, as one JSON fragment.
std::string counters(const std::string& result) {
    const std::size_t at = result.find("\"evaluated_models\"");
    const std::size_t end = result.find(",\"ruleset_fingerprint\"");
    return result.substr(at, end - at);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s REQUEST\n", argv[0]);
        return 2;
    }
    const long before_kb = status_kb("VmRSS");
    std::string text;
    if (!vesk::bench::read_file(argv[1], text)) return 2;

    std::size_t models = 0;
    std::string project_dir;
    double read = 1e9;
    for (int i = 0; i < 3; ++i)
        read = std::min(read, elapsed_seconds([&] {
                            auto request = vesk::facts::parse_evaluate_request(text);
                            if (!request.ok()) {
                                std::fprintf(stderr, "request read failed: %s\n", request.error().c_str());
                                std::exit(1);
                            }
                            models = request->models.size();
                            project_dir = request->project_dir;
                        }));

    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(project_dir) / "target" / "vesk-cache", ignored);
    std::string cold_result, warm_result;
    auto evaluate = [&](std::string& out) {
        auto result = vesk::engine::evaluate_request(text);
        if (!result.ok()) {
            std::fprintf(stderr, "evaluation failed: %s\n", result.error().c_str());
            std::exit(1);
        }
        out = std::move(result).value();
    };
    const double cold = elapsed_seconds([&] { evaluate(cold_result); });
    const double warm = elapsed_seconds([&] { evaluate(warm_result); });
    const long peak_kb = status_kb("VmHWM");

    std::printf("{\"bytes\":%zu,\"models\":%zu,\"read_request\":%.6f,\"cold\":%.6f,\"warm\":%.6f,"
                "\"cold_counters\":{%s},\"warm_counters\":{%s},\"peak_kb\":%ld}\n",
                text.size(), models, read, cold, warm, counters(cold_result).c_str(), counters(warm_result).c_str(),
                peak_kb - before_kb);
    return 0;
}
