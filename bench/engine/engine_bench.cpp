// Evaluates one request twice through the engine's core, the way evaluate_json does:
// first with an empty cache (every model misses and is written), then again (every
// model hits). Prints one JSON line: the request's size and model count, the best time
// of reading the request alone, both evaluation times, their cache counters, and the
// process's peak resident memory above what it held before the request was loaded.
//
// usage: vesk_engine_bench REQUEST

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "src/engine/engine.hpp"
#include "src/facts/request.hpp"

namespace {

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

template <class F>
double seconds(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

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
    if (!load(argv[1], text)) return 2;

    std::size_t models = 0;
    std::string project_dir;
    double read = 1e9;
    for (int i = 0; i < 3; ++i)
        read = std::min(read, seconds([&] {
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
    const double cold = seconds([&] { evaluate(cold_result); });
    const double warm = seconds([&] { evaluate(warm_result); });
    const long peak_kb = status_kb("VmHWM");

    std::printf("{\"bytes\":%zu,\"models\":%zu,\"read_request\":%.6f,\"cold\":%.6f,\"warm\":%.6f,"
                "\"cold_counters\":{%s},\"warm_counters\":{%s},\"peak_kb\":%ld}\n",
                text.size(), models, read, cold, warm, counters(cold_result).c_str(), counters(warm_result).c_str(),
                peak_kb - before_kb);
    return 0;
}
