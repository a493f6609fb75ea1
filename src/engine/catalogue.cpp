/*
 * Builds the rule catalogue from a constant table of built-in rows and any custom rules a request
 * declares. Compile-time checks hold the table to strictly ascending codes, a fixed composition of
 * QVRTX002's remediation, a fixed count of project-wide rows and agreement with the rule registry.
 * Rows and custom rules are each turned into a RuleMetadata entry. The combined list is sorted by
 * code and rejected on any repeat, and the built-in list alone is rendered as the catalogue JSON.
 */
#include "src/engine/catalogue.hpp"

#include <algorithm>
#include <array>

#include "platform/base/echo.hpp"
#include "policy/rule_codes.hpp"
#include "src/engine/registry_check.hpp"
#include "src/facts/results_json.hpp"

namespace vesk::engine {
namespace {

#include "src/engine/guidance.inc"

// A row count above kBuiltinRuleCount fails to compile. Too few rows leaves default rows with
// empty codes at the end, which fail the ascending check below.
constexpr std::array<BuiltinRule, kBuiltinRuleCount> kBuiltinRules = {{
#include "src/engine/builtin_rules.inc"
}};

constexpr std::string_view kMinimumTestsCode = "QVRTX002";
constexpr std::string_view kMinimumTestsBase =
    "Add a SQL unit test that mocks each real import and asserts concrete transformed rows.";

// Strict "<" also rejects two rows with the same code, so the built-in table can never hold a
// duplicate.
constexpr bool table_is_ascending() {
    for (std::size_t i = 1; i < kBuiltinRules.size(); ++i)
        if (!(kBuiltinRules[i - 1].code < kBuiltinRules[i].code)) return false;
    return true;
}
static_assert(table_is_ascending(), "the built-in rules must be listed in ascending code order");

// A linear search usable in constant expressions, so the static_asserts can reach QVRTX002's row;
// it gives nullptr for an unknown code.
constexpr const BuiltinRule* find_row(std::string_view code) {
    for (const BuiltinRule& row : kBuiltinRules)
        if (row.code == code) return &row;
    return nullptr;
}

// The minimum-tests remediation is its base sentence and the three guidance texts,
// each pair separated by two line feeds; the guidance field repeats the three texts.
constexpr bool minimum_tests_remediation_is_composed() {
    const BuiltinRule* row = find_row(kMinimumTestsCode);
    if (row == nullptr) return false;
    const std::string_view parts[] = {kMinimumTestsBase, kMinimumTestsGoodExample, kMinimumTestsAntiTautology,
                                      kMinimumTestsMutationCheck};
    std::string_view rest = row->remediation;
    // For a remediation "B\n\nG\n\nA\n\nM", each pass strips one separator and then one part; any
    // text left after the fourth part leaves rest non-empty and fails the check.
    for (std::size_t i = 0; i < 4; ++i) {
        if (i > 0) {
            if (rest.substr(0, 2) != "\n\n") return false;
            rest.remove_prefix(2);
        }
        if (rest.substr(0, parts[i].size()) != parts[i]) return false;
        rest.remove_prefix(parts[i].size());
    }
    return rest.empty();
}
static_assert(minimum_tests_remediation_is_composed(), "QVRTX002's remediation must be composed of its guidance");
// Pins the composed remediation's byte length, so a change to the base sentence or any guidance
// text must also change this count.
static_assert(find_row(kMinimumTestsCode)->remediation.size() == 633);

constexpr std::size_t project_wide_count() {
    std::size_t n = 0;
    for (const BuiltinRule& row : kBuiltinRules) n += row.project_wide ? 1 : 0;
    return n;
}
// Pins how many rows are project-wide, so changing a row's flag must also change this count.
static_assert(project_wide_count() == 17);
static_assert(registry_matches_catalogue(kBuiltinRules, rules::kRules));

facts::RuleMetadata builtin_entry(const BuiltinRule& row) {
    facts::RuleMetadata entry;
    entry.code = row.code;
    entry.family = row.family;
    entry.slug = row.slug;
    entry.message = row.message;
    entry.remediation = row.remediation;
    // Only QVRTX002 carries structured guidance; every other built-in entry leaves it unset.
    if (row.code == kMinimumTestsCode)
        entry.guidance = facts::RuleGuidance{std::string(kMinimumTestsGoodExample),
                                             std::string(kMinimumTestsAntiTautology),
                                             std::string(kMinimumTestsMutationCheck)};
    entry.implementation_fingerprint = kBuiltinImplementationFingerprint;
    entry.enabled_by_default = true;
    entry.project_wide = row.project_wide;
    entry.custom = false;
    return entry;
}

// Unlike built-in rules, a custom rule supplies its own fingerprint and default-enabled flag.
facts::RuleMetadata custom_entry(const facts::CustomRule& rule) {
    facts::RuleMetadata entry;
    entry.code = rule.code;
    entry.family = rule.family;
    entry.slug = rule.slug;
    entry.message = rule.message;
    entry.remediation = rule.remediation;
    entry.implementation_fingerprint = rule.implementation_fingerprint;
    entry.enabled_by_default = rule.enabled_by_default;
    entry.project_wide = rule.project_wide;
    entry.custom = true;
    return entry;
}

bool code_less(const facts::RuleMetadata& a, const facts::RuleMetadata& b) {
    // std::string compares as unsigned bytes, a prefix first.
    return a.code < b.code;
}

}  // namespace

Catalogue builtin_rule_catalogue() {
    Catalogue catalogue;
    catalogue.reserve(kBuiltinRules.size());
    // The table is ascending (checked above), so no sort is needed.
    for (const BuiltinRule& row : kBuiltinRules) catalogue.push_back(builtin_entry(row));
    return catalogue;
}

Result<Catalogue> build_rule_catalogue(const std::vector<facts::CustomRule>& custom_rules) {
    const policy::RuleNamespaces namespaces = policy::default_rule_namespaces();
    // A custom code must be an exact rule code and begin with the custom namespace prefix; the
    // first code in request order that fails either test is reported.
    for (const facts::CustomRule& rule : custom_rules) {
        if (!policy::is_exact_rule_code(namespaces, rule.code) ||
            std::string_view(rule.code).substr(0, policy::kCustomNamespace.size()) != policy::kCustomNamespace)
            return make_error("invalid vesk rule code: " + echo(rule.code));
    }
    Catalogue catalogue;
    catalogue.reserve(kBuiltinRules.size() + custom_rules.size());
    for (const BuiltinRule& row : kBuiltinRules) catalogue.push_back(builtin_entry(row));
    for (const facts::CustomRule& rule : custom_rules) catalogue.push_back(custom_entry(rule));
    // Custom codes begin with "X" and so follow every built-in code; only they need
    // sorting, but the whole list is sorted so that the order never depends on that.
    std::stable_sort(catalogue.begin(), catalogue.end(), code_less);
    // After the sort, equal codes sit next to each other, so the first adjacent pair holds the
    // smallest repeated code, including a custom code that equals a built-in one.
    const auto repeat = std::adjacent_find(catalogue.begin(), catalogue.end(),
                                           [](const facts::RuleMetadata& a, const facts::RuleMetadata& b) {
                                               return a.code == b.code;
                                           });
    if (repeat != catalogue.end()) return make_error("duplicate vesk rule codes: " + echo(repeat->code));
    return catalogue;
}

std::string catalogue_json() {
    facts::RuleCatalogue document;
    // The document carries only the built-in rules and never any custom ones.
    document.version = 1;
    document.rules = builtin_rule_catalogue();
    return facts::rule_catalogue_json(document);
}

}  // namespace vesk::engine
