#pragma once
// The documents handed back to Python: the evaluation result and the rule catalogue,
// with the catalogue entry and its optional guidance. Only ever written, never read.
//
// Their bytes reach further than the answer: each selected entry as
// write_rule_metadata writes it is hashed into the ruleset fingerprint and through it
// into every cache key. Keys in declared order, every key always written (an absent
// guidance as null), integers in plain decimal, texts escaped the one way.
// The JSON field tables, readers and writers are in results_json.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/facts/fault.hpp"

namespace vesk::facts {

struct RuleGuidance {
    std::string good_example;
    std::string anti_tautology;
    std::string mutation_check;
    friend bool operator==(const RuleGuidance&, const RuleGuidance&) = default;
};

struct RuleMetadata {
    std::string code;
    std::string family;
    std::string slug;
    std::string message;
    std::string remediation;
    std::optional<RuleGuidance> guidance;
    std::string implementation_fingerprint;
    bool enabled_by_default = false;
    bool project_wide = false;
    bool custom = false;
    friend bool operator==(const RuleMetadata&, const RuleMetadata&) = default;
};

struct RuleCatalogue {
    std::uint32_t version = 1;
    std::vector<RuleMetadata> rules;
    friend bool operator==(const RuleCatalogue&, const RuleCatalogue&) = default;
};

struct EvaluationResult {
    std::uint32_t version = 1;
    std::vector<Fault> faults;
    std::uint64_t evaluated_models = 0;
    std::uint64_t cache_hits = 0;
    std::uint64_t cache_misses = 0;
    std::string ruleset_fingerprint;
    friend bool operator==(const EvaluationResult&, const EvaluationResult&) = default;
};

}  // namespace vesk::facts
