// The registry and the catalogue are checked against each other as the engine
// compiles. This probe runs that check on the real tables, built three ways: as it
// stands it compiles (part of the normal build); with VESK_PROBE_BREAK=1 the registry
// gains a rule the catalogue lacks, and with VESK_PROBE_BREAK=2 the catalogue gains a
// row the registry lacks, and both must fail to compile (ctest builds them).

#include <array>
#include <cstddef>

#include "src/engine/registry_check.hpp"

#ifndef VESK_PROBE_BREAK
#define VESK_PROBE_BREAK 0
#endif

namespace vesk::engine {
namespace {

#include "src/engine/guidance.inc"

constexpr BuiltinRule kCatalogue[] = {
#include "src/engine/builtin_rules.inc"
#if VESK_PROBE_BREAK == 2
    {"QVRTS998", "structure", "probe-row", false, "a row without a rule", "none"},
#endif
};

constexpr std::size_t kExtraRules = VESK_PROBE_BREAK == 1 ? 1 : 0;

constexpr std::array<rules::Rule, rules::kRuleCount + kExtraRules> kRegistry = [] {
    std::array<rules::Rule, rules::kRuleCount + kExtraRules> registry{};
    for (std::size_t i = 0; i < rules::kRuleCount; ++i) registry[i] = rules::kRules[i];
    if constexpr (kExtraRules == 1)
        registry.back() = rules::each_model("QVRTS999", rules::Gate::Always, rules::checks::s001);
    return registry;
}();

static_assert(registry_matches_catalogue(kCatalogue, kRegistry));

}  // namespace
}  // namespace vesk::engine
