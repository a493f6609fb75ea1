#pragma once
// Every built-in rule, gathered from the families' tables in one fixed order. That
// order is the order in which rules run and their faults are listed:
//   - with each model, the per-model rules in family order (a block of consecutive
//     rules sharing one check runs once), then those that run with the first model;
//   - once per evaluation, before any model, each family's project-level rules, family
//     by family.
// The catalogue (src/engine/builtin_rules.inc) is checked against this list when the
// engine compiles: a code on one side only fails the build.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

#include "src/rules/hygiene/rules.hpp"
#include "src/rules/joins/rules.hpp"
#include "src/rules/layers/rules.hpp"
#include "src/rules/naming/rules.hpp"
#include "src/rules/rule.hpp"
#include "src/rules/sql_tests/rules.hpp"
#include "src/rules/structure/rules.hpp"
#include "src/rules/test_coverage/rules.hpp"

namespace vesk::rules {

inline constexpr std::span<const Rule> kRuleFamilies[] = {
    kStructureRules, kLayersRules, kJoinsRules, kNamingRules, kHygieneRules, kTestCoverageRules, kSqlTestRules,
};

inline constexpr std::size_t kRuleCount = [] {
    std::size_t count = 0;
    for (std::span<const Rule> family : kRuleFamilies) count += family.size();
    return count;
}();

// Every rule, family by family.
inline constexpr std::array<Rule, kRuleCount> kRules = [] {
    std::array<Rule, kRuleCount> rules{};
    std::size_t at = 0;
    for (std::span<const Rule> family : kRuleFamilies)
        for (const Rule& rule : family) rules[at++] = rule;
    return rules;
}();

// The rules that run with the first model, in the order they run.
inline constexpr std::size_t kFirstModelRuleCount = [] {
    std::size_t count = 0;
    for (const Rule& rule : kRules) count += rule.runs == RunsWith::FirstModel ? 1 : 0;
    return count;
}();

inline constexpr std::array<Rule, kFirstModelRuleCount> kFirstModelRules = [] {
    std::array<Rule, kFirstModelRuleCount> rules{};
    std::size_t at = 0;
    for (const Rule& rule : kRules)
        if (rule.runs == RunsWith::FirstModel) rules[at++] = rule;
    return rules;
}();

// The index in kRules of a built-in code, or kRuleCount for any other text. The codes
// are eight bytes each: a code is found in a small table of them filed by a hash of
// those bytes, which the engine builds when it compiles, so a check asking for its own
// rule does not compare texts one by one.
constexpr std::uint64_t code_key(std::string_view code) noexcept {
    if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
        // The same number in one load.
        std::uint64_t key;
        std::memcpy(&key, code.data(), 8);
        return key;
    }
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i) key |= std::uint64_t{static_cast<unsigned char>(code[i])} << (8 * i);
    return key;
}
constexpr std::size_t code_slot(std::uint64_t key) noexcept { return (key * 0x9E3779B97F4A7C15u) >> 57; }

inline constexpr std::size_t kCodeSlots = 128;  // code_slot's range
static_assert(kRuleCount < kCodeSlots / 2, "the code table keeps half its slots free");

// Each rule's code_key, by index.
inline constexpr std::array<std::uint64_t, kRuleCount> kCodeKeys = [] {
    std::array<std::uint64_t, kRuleCount> keys{};
    for (std::size_t i = 0; i < kRules.size(); ++i) keys[i] = code_key(kRules[i].code);
    return keys;
}();

// Each slot holds a rule's index plus one, or 0 when free; a code sits in the first
// free slot from its hash on (wrapping around).
inline constexpr std::array<std::uint8_t, kCodeSlots> kCodeTable = [] {
    std::array<std::uint8_t, kCodeSlots> table{};
    for (std::size_t i = 0; i < kRules.size(); ++i) {
        if (kRules[i].code.size() != 8) throw "every built-in code is eight bytes";
        std::size_t slot = code_slot(code_key(kRules[i].code));
        while (table[slot] != 0) slot = (slot + 1) % kCodeSlots;
        table[slot] = static_cast<std::uint8_t>(i + 1);
    }
    return table;
}();

constexpr std::size_t rule_index(std::string_view code) noexcept {
    if (code.size() != 8) return kRuleCount;
    const std::uint64_t key = code_key(code);
    for (std::size_t slot = code_slot(key);; slot = (slot + 1) % kCodeSlots) {
        const std::uint8_t entry = kCodeTable[slot];
        if (entry == 0) return kRuleCount;
        if (kCodeKeys[entry - 1] == key) return entry - 1;
    }
}

static_assert([] {
    for (std::size_t i = 0; i < kRules.size(); ++i)
        if (rule_index(kRules[i].code) != i) return false;
    return rule_index("QVRTZ999") == kRuleCount && rule_index("QVRT") == kRuleCount;
}(), "every built-in code finds its own rule");

constexpr bool rule_is_well_formed(const Rule& rule) {
    switch (rule.runs) {
        case RunsWith::EachModel: return rule.each_model != nullptr && !rule.first_model && !rule.project;
        case RunsWith::FirstModel:
            return rule.first_model != nullptr && !rule.each_model && !rule.project && rule.gate == Gate::Always;
        case RunsWith::Project:
            return rule.project != nullptr && !rule.each_model && !rule.first_model && rule.gate == Gate::Always;
    }
    return false;
}

constexpr bool codes_are_unique() {
    for (std::size_t i = 0; i < kRules.size(); ++i)
        for (std::size_t j = i + 1; j < kRules.size(); ++j)
            if (kRules[i].code == kRules[j].code) return false;
    return true;
}

static_assert([] {
    for (const Rule& rule : kRules)
        if (!rule_is_well_formed(rule)) return false;
    return true;
}(), "a rule's check must match when it runs");
static_assert(codes_are_unique(), "a rule code is declared twice");

}  // namespace vesk::rules
