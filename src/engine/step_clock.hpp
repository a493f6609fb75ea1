#pragma once
// Where an evaluation's time goes, step by step, for the engine benchmark.
//
// Built with VESK_STEP_CLOCK (the CMake option of that name), a StepClock charges the
// time since its last lap to the step named at each lap, into process-wide totals
// that the benchmark reads and resets. The time is the calling thread's processor
// time, which other work on a shared machine disturbs far less than the wall clock
// (a lap costs a system call, well under a microsecond). Built without it, StepClock is empty and every
// lap compiles to nothing, so the shipped engine pays for none of this.

#include <array>
#include <cstddef>
#include <cstdint>

#ifdef VESK_STEP_CLOCK
#include <ctime>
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
    StepClock() noexcept : last_(now()) {}
    // Charges the time since the previous lap (or the clock's start) to `step`.
    void lap(Step step) noexcept {
        const std::uint64_t at = now();
        step_totals()[static_cast<std::size_t>(step)] += at - last_;
        last_ = at;
    }

private:
    static std::uint64_t now() noexcept {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(t.tv_nsec);
    }

    std::uint64_t last_;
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
