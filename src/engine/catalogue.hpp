#pragma once
// The rule catalogue: the 44 built-in rules, whose texts and flags are fixed, and the
// custom rules a request declares. Built afresh for every call; the built-in texts
// are constants.

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"
#include "src/engine/types.hpp"
#include "src/engine/version.hpp"
#include "src/facts/custom_rules.hpp"

namespace vesk::engine {

// The implementation fingerprint of every built-in check. A new value changes the
// ruleset fingerprint and with it every cache identity.
inline constexpr std::string_view kBuiltinImplementationFingerprint = kVeskVersion;
inline constexpr std::size_t kBuiltinRuleCount = 44;

// One row of the built-in table.
struct BuiltinRule {
    std::string_view code;
    std::string_view family;
    std::string_view slug;
    bool project_wide;
    std::string_view message;
    std::string_view remediation;
};

// The 44 built-in entries in ascending code order: enabled by default, not custom,
// implementation fingerprint kVeskVersion, guidance only for QVRTX002.
Catalogue builtin_rule_catalogue();

// The built-in entries and one entry per custom rule, in ascending code order
// (bytewise, stable). Fails with "invalid vesk rule code: {}" for the first custom
// code (request order) that is not "XQVRT", a capital letter and three digits, then
// with "duplicate vesk rule codes: {}" for the smallest repeated code.
Result<Catalogue> build_rule_catalogue(const std::vector<facts::CustomRule>& custom_rules);

// The catalogue document of the built-in rules: {"version":1,"rules":[...]}.
std::string catalogue_json();

}  // namespace vesk::engine
