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
#include <cstddef>
#include <span>
#include <string_view>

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
