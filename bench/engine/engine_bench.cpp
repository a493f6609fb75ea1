// Evaluates one request through the engine's core, the way evaluate_json does, in
// four ways, each the best of three runs by processor time (user and system, which a
// busy machine disturbs far less than the wall clock):
//   off      the cache switched off (every model checked, nothing read or written)
//   cold     an empty cache (every model misses and its file is created)
//   warm     every model a hit
//   replace  a configuration change since the last run (every model misses and its
//            file is renamed over the existing one)
// Prints one JSON line: the request's size and model count, the best time of reading
// the request alone, the four times (and their wall-clock times) with their cache
// counters, the process's peak
// resident memory above what it held before the request was loaded, and, when the
// engine was built with VESK_STEP_CLOCK, the microseconds per model of each step of
// each way's best run.
//
// With --result PATH it also writes the cache-off result there (to compare results
// before and after a change). With --memory it only evaluates once, with the cache
// off, and prints the request's and result's sizes and the peak resident memory
// above what the process held once the request text was read. With --once it evaluates
// the request once as it is (its cache used as configured) and prints the counters, its
// processor time and its steps when the step clock is built (and writes the result to
// PATH if given): run twice, the second run is the warm evaluation alone, for an
// instruction profiler.
//
// usage: vesk_engine_bench REQUEST [--result PATH] [--memory | --once]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/common.hpp"
#include "src/engine/engine.hpp"
#include "src/engine/step_clock.hpp"
#include "src/facts/request_json.hpp"

namespace {

using vesk::bench::elapsed_seconds;
using vesk::bench::status_kb;

// The counters of a result text, as one JSON fragment.
std::string counters(const std::string& result) {
    const std::size_t at = result.find("\"evaluated_models\"");
    const std::size_t end = result.find(",\"ruleset_fingerprint\"");
    return result.substr(at, end - at);
}

// The request with `members` put first into its configuration object.
std::string with_config(const std::string& text, const std::string& members) {
    const std::size_t key = text.find("\"config\"");
    const std::size_t open = key == std::string::npos ? key : text.find('{', key);
    if (open == std::string::npos) {
        std::fprintf(stderr, "the request has no configuration object\n");
        std::exit(1);
    }
    std::string out = text;
    out.insert(open + 1, members + ",");
    return out;
}

struct Way {
    double seconds = 1e9;      // processor time of the best run
    double wall = 1e9;         // its wall-clock time
    std::string result;
    vesk::engine::StepTotals steps{};
};

std::string evaluate(const std::string& text) {
    auto result = vesk::engine::evaluate_request(text);
    if (!result.ok()) {
        std::fprintf(stderr, "evaluation failed: %s\n", result.error().c_str());
        std::exit(1);
    }
    return std::move(result).value();
}

// Runs `prepare` (untimed) then one evaluation of the text `pick(run)` gives, three
// times; keeps the fastest.
template <class Prepare, class Pick>
Way best_of_three(Prepare&& prepare, Pick&& pick) {
    Way best;
    for (int run = 0; run < 3; ++run) {
        prepare();
        const std::string& text = pick(run);
        vesk::engine::reset_step_totals();
        std::string result;
        double wall = 0;
        const double seconds = vesk::bench::cpu_seconds([&] { wall = elapsed_seconds([&] { result = evaluate(text); }); });
        if (seconds < best.seconds) {
            best.seconds = seconds;
            best.wall = wall;
            best.result = std::move(result);
            best.steps = vesk::engine::step_totals();
        }
    }
    return best;
}

std::string steps_json(const Way& way, std::size_t models) {
    std::string out = "{";
    for (std::size_t i = 0; i < vesk::engine::kStepCount; ++i) {
        if (i) out += ",";
        char figure[64];
        std::snprintf(figure, sizeof figure, "\"%s\":%.3f", vesk::engine::kStepNames[i],
                      models ? static_cast<double>(way.steps[i]) / 1e3 / static_cast<double>(models) : 0.0);
        out += figure;
    }
    return out + "}";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s REQUEST [--result PATH] [--memory | --once]\n", argv[0]);
        return 2;
    }
    const char* result_path = nullptr;
    bool memory_only = false;
    bool once = false;
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--result" && i + 1 < argc) result_path = argv[++i];
        else if (std::string(argv[i]) == "--memory") memory_only = true;
        else if (std::string(argv[i]) == "--once") once = true;
        else {
            std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
            return 2;
        }
    }
    const long before_kb = status_kb("VmRSS");
    std::string text;
    if (!vesk::bench::read_file(argv[1], text)) return 2;
    if (once) {
        vesk::engine::reset_step_totals();
        std::string result;
        const double seconds = vesk::bench::cpu_seconds([&] { result = evaluate(text); });
        const vesk::engine::StepTotals steps = vesk::engine::step_totals();
        if (result_path) {
            std::FILE* out = std::fopen(result_path, "wb");
            if (!out || std::fwrite(result.data(), 1, result.size(), out) != result.size()) return 2;
            std::fclose(out);
        }
        std::printf("{%s,\"seconds\":%.6f", counters(result).c_str(), seconds);
        if (vesk::engine::kStepClockBuilt) {
            Way way;
            way.steps = steps;
            const std::string models_key = "\"evaluated_models\":";
            const std::size_t models =
                std::strtoull(result.c_str() + result.find(models_key) + models_key.size(), nullptr, 10);
            std::printf(",\"steps_us_per_model\":%s", steps_json(way, models).c_str());
        }
        std::printf("}\n");
        return 0;
    }
    if (memory_only) {
        // The configuration edit happens before the baseline, so that only the
        // evaluation's own memory is above it.
        const std::string off_text = with_config(text, R"("cache":{"enabled":false})");
        std::string().swap(text);
        // Resets the peak to the present size (Linux's clear_refs "5").
        if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", refs);
            std::fclose(refs);
        }
        const long base_kb = status_kb("VmRSS");
        const std::string result = evaluate(off_text);
        std::printf("{\"request_bytes\":%zu,\"result_bytes\":%zu,\"peak_above_kb\":%ld}\n", off_text.size(),
                    result.size(), status_kb("VmHWM") - base_kb);
        return 0;
    }

    std::size_t models = 0;
    std::string project_dir;
    double read = 1e9;
    for (int i = 0; i < 3; ++i)
        read = std::min(read, vesk::bench::cpu_seconds([&] {
                            auto request = vesk::facts::parse_evaluate_request(text);
                            if (!request.ok()) {
                                std::fprintf(stderr, "request read failed: %s\n", request.error().c_str());
                                std::exit(1);
                            }
                            models = request->models.size();
                            project_dir = request->project_dir;
                        }));

    const std::filesystem::path cache = std::filesystem::path(project_dir) / "target" / "vesk-cache";
    auto clear_cache = [&] {
        std::error_code ignored;
        std::filesystem::remove_all(cache, ignored);
    };
    auto nothing = [] {};
    const std::string off_text = with_config(text, R"("cache":{"enabled":false})");
    // Two configurations that differ only in a CTE name no model uses: the same faults
    // under other keys.
    const std::string replace_texts[2] = {with_config(text, R"("cte_name_whitelist":["bench_replace_a"])"),
                                          with_config(text, R"("cte_name_whitelist":["bench_replace_b"])")};

    const Way off = best_of_three(nothing, [&](int) -> const std::string& { return off_text; });
    const Way cold = best_of_three(clear_cache, [&](int) -> const std::string& { return text; });
    const Way warm = best_of_three(nothing, [&](int) -> const std::string& { return text; });
    const Way replace =
        best_of_three(nothing, [&](int run) -> const std::string& { return replace_texts[run % 2]; });
    const long peak_kb = status_kb("VmHWM");
    if (result_path) {
        std::FILE* out = std::fopen(result_path, "wb");
        if (!out || std::fwrite(off.result.data(), 1, off.result.size(), out) != off.result.size()) return 2;
        std::fclose(out);
    }

    std::printf("{\"bytes\":%zu,\"models\":%zu,\"read_request\":%.6f,\"off\":%.6f,\"cold\":%.6f,\"warm\":%.6f,"
                "\"replace\":%.6f,\"off_counters\":{%s},\"cold_counters\":{%s},\"warm_counters\":{%s},"
                "\"replace_counters\":{%s},\"peak_kb\":%ld,\"cache_folder\":\"%s\","
                "\"wall\":{\"off\":%.6f,\"cold\":%.6f,\"warm\":%.6f,\"replace\":%.6f}",
                text.size(), models, read, off.seconds, cold.seconds, warm.seconds, replace.seconds,
                counters(off.result).c_str(), counters(cold.result).c_str(), counters(warm.result).c_str(),
                counters(replace.result).c_str(), peak_kb - before_kb, cache.c_str(), off.wall, cold.wall, warm.wall,
                replace.wall);
    if (vesk::engine::kStepClockBuilt)
        std::printf(",\"steps_us_per_model\":{\"off\":%s,\"cold\":%s,\"warm\":%s,\"replace\":%s}",
                    steps_json(off, models).c_str(), steps_json(cold, models).c_str(),
                    steps_json(warm, models).c_str(), steps_json(replace, models).c_str());
    std::printf("}\n");
    return 0;
}
