#pragma once
// The processor seconds of evaluating one request, for the benches that time the
// engine on inputs of their own.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/common.hpp"
#include "src/engine/engine.hpp"

namespace vesk::bench {

// The best of three evaluations of `request`; a failed evaluation ends the bench.
inline double best_evaluation_seconds(const std::string& request) {
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        best = std::min(best, cpu_seconds([&] {
            auto result = engine::evaluate_request(request);
            if (!result.ok()) {
                std::fprintf(stderr, "evaluation failed: %s\n", result.error().c_str());
                std::exit(1);
            }
        }));
    }
    return best;
}

}  // namespace vesk::bench
