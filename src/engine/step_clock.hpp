#pragma once
// Where an evaluation's time goes, step by step, for the engine benchmark.
//
// Built with VESK_STEP_CLOCK (the CMake option of that name), a StepClock charges the
// time since its last lap to the step named at each lap, into process-wide totals
// that the benchmark reads and resets. Built without it, StepClock is empty and every
// lap compiles to nothing, so the shipped engine pays for none of this.

#include <array>
#include <cstddef>
#include <cstdint>

#ifdef VESK_STEP_CLOCK
#include <chrono>
#endif

namespace vesk::engine {

enum class Step : std::size_t {
    RequestReading,
    Setup,  // configuration, catalogue, selection, ruleset fingerprint, model order
    ProjectWalk,
    CacheKey,
    CacheRead,
    RuleChecks,
    CacheWrite,
    Lifecycle,
    ResultWriting,
    Freeing,
};
inline constexpr std::size_t kStepCount = static_cast<std::size_t>(Step::Freeing) + 1;
inline constexpr std::array<const char*, kStepCount> kStepNames = {
    "request_reading", "setup",     "project_walk", "cache_key",      "cache_read",
    "rule_checks",     "cache_write", "lifecycle",  "result_writing", "freeing"};

using StepTotals = std::array<std::uint64_t, kStepCount>;  // nanoseconds per step

#ifdef VESK_STEP_CLOCK

inline constexpr bool kStepClockBuilt = true;

// The totals of every evaluation since the last reset.
inline StepTotals& step_totals() noexcept {
    static StepTotals totals{};
    return totals;
}
inline void reset_step_totals() noexcept { step_totals() = StepTotals{}; }

class StepClock {
public:
    StepClock() noexcept : last_(std::chrono::steady_clock::now()) {}
    // Charges the time since the previous lap (or the clock's start) to `step`.
    void lap(Step step) noexcept {
        const auto now = std::chrono::steady_clock::now();
        step_totals()[static_cast<std::size_t>(step)] +=
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now - last_).count());
        last_ = now;
    }

private:
    std::chrono::steady_clock::time_point last_;
};

#else

inline constexpr bool kStepClockBuilt = false;

inline StepTotals& step_totals() noexcept {
    static StepTotals totals{};
    return totals;
}
inline void reset_step_totals() noexcept {}

class StepClock {
public:
    void lap(Step) noexcept {}
};

#endif

}  // namespace vesk::engine
