/*
 * Tests how a version-1 policy request becomes a JSON list of selected rule codes, how resolving
 * the select, warn and ignore groups sorts rules into tiers, and how selection copes with very
 * large inputs. The helpers build request text and flatten each result or error into one string,
 * so every case is a single string comparison. Expected lists follow catalogue order, not the
 * order selectors were written. The Tiers fixture holds pointers into its own catalogue copy and
 * hands them to resolve_rule_tiers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/engine/catalogue.hpp"
#include "src/engine/selection.hpp"
#include "src/engine/tests/support.hpp"

namespace vesk::engine {
namespace {

using Codes = std::vector<std::string>;

// Only the code and enabled_by_default vary; the other fields hold fixed one-letter strings, so
// tests differ in just those two.
std::string custom_rule_json(std::string_view code, bool enabled) {
    return std::string(R"({"code":")") + std::string(code) +
           R"(","family":"f","slug":"s","message":"m","remediation":"r","implementation_fingerprint":"i","enabled_by_default":)" +
           (enabled ? "true" : "false") + "}";
}

// Selectors are pasted in unescaped, so they must not contain quotes; request({"A"}, {}) gives
// {"version":1,"config":{"select":["A"],"ignore":[]},"custom_rules":[]}.
std::string request(const Codes& select, const Codes& ignore, const std::string& custom_rules = "[]") {
    auto list = [](const Codes& codes) {
        std::string out = "[";
        // Each element after the first gets a leading comma, so {"A","B"} becomes ["A","B"] with
        // no trailing comma.
        for (std::size_t i = 0; i < codes.size(); ++i) out += (i ? ",\"" : "\"") + codes[i] + "\"";
        return out + "]";
    };
    return R"({"version":1,"config":{"select":)" + list(select) + R"(,"ignore":)" + list(ignore) +
           R"(},"custom_rules":)" + custom_rules + "}";
}

// Success and failure fold into one string, and errors gain the "error: " prefix, so expected
// failures read as plain text.
std::string answer_of(std::string_view text) {
    auto r = selected_codes_for_request(text);
    return r.ok() ? r.value() : "error: " + r.error();
}

// Writes the built-in codes in catalogue order, the order the selection answer is expected to
// follow, and leaves out any code listed in except.
std::string all_builtin_codes(const Codes& except = {}) {
    std::string out = "[";
    bool first = true;
    for (const auto& entry : builtin_rule_catalogue()) {
        if (std::find(except.begin(), except.end(), entry.code) != except.end()) continue;
        out += (first ? "\"" : ",\"") + entry.code + "\"";
        first = false;
    }
    return out + "]";
}

TEST(SelectedCodes, BuiltinSelections) {
    // With no select group, ignore alone selects nothing; an empty config also yields an empty
    // list.
    EXPECT_EQ(answer_of(request({}, {"QVRT"})), "[]");
    EXPECT_EQ(answer_of(R"({"version":1,"config":{},"custom_rules":[]})"), "[]");
    EXPECT_EQ(answer_of(request({"QVRT"}, {})), all_builtin_codes());
    // The one-letter prefix "Q" reaches every built-in code, just as "QVRT" does.
    EXPECT_EQ(answer_of(request({"Q"}, {})), all_builtin_codes());
    EXPECT_EQ(answer_of(request({"QVRTS2"}, {})), R"(["QVRTS201","QVRTS202"])");
    const Codes structure = {"QVRTS000", "QVRTS001", "QVRTS002", "QVRTS101", "QVRTS201",
                             "QVRTS202", "QVRTS301", "QVRTS302", "QVRTS401", "QVRTS501"};
    // The ten structure codes plus QVRTX201 are exactly what ignore removes: "QVRTS" covers the
    // ten by prefix and QVRTX201 is named.
    Codes removed = structure;
    removed.push_back("QVRTX201");
    const std::string rest = answer_of(request({"QVRT"}, {"QVRTS", "QVRTX201"}));
    EXPECT_EQ(rest, all_builtin_codes(removed));
    EXPECT_EQ(std::count(rest.begin(), rest.end(), ','), 32);  // 33 codes
    std::string each_once = "[";
    for (std::size_t i = 0; i < structure.size(); ++i) each_once += (i ? ",\"" : "\"") + structure[i] + "\"";
    // A code named exactly and also covered by a prefix appears once, at its catalogue position
    // rather than where it was named first.
    EXPECT_EQ(answer_of(request({"QVRTS201", "QVRTS"}, {})), each_once + "]");
}

TEST(SelectedCodes, SelectorFailures) {
    // These selectors are well-formed but match nothing, and the error quotes the selector
    // verbatim.
    EXPECT_EQ(answer_of(request({"QVRTZ"}, {})), "error: vesk rule selector matches no rules: QVRTZ");
    EXPECT_EQ(answer_of(request({"QVRT"}, {"QVRTS9"})), "error: vesk rule selector matches no rules: QVRTS9");
    EXPECT_EQ(answer_of(request({"X"}, {})), "error: vesk rule selector matches no rules: X");
    // The configuration's validation sees a malformed selector first.
    EXPECT_EQ(answer_of(request({"qvrt"}, {})), "error: malformed vesk rule selector: qvrt");
    // QVRTS2010 is one character longer than full codes such as QVRTS201 and is reported as
    // malformed, not as matching nothing.
    EXPECT_EQ(answer_of(request({"QVRT"}, {"QVRTS2010"})), "error: malformed vesk rule selector: QVRTS2010");
}

TEST(SelectedCodes, CustomRulesAddCoverageRule) {
    const std::string disabled = "[" + custom_rule_json("XQVRTA001", false) + "]";
    // The prefix "XQVRT" does not pick a disabled custom rule, so the answer is empty and QVRTX201
    // does not appear either.
    EXPECT_EQ(answer_of(request({"XQVRT"}, {}, disabled)), "[]");
    // Naming the disabled rule exactly selects it, and QVRTX201 then appears ahead of it although
    // select never named it.
    EXPECT_EQ(answer_of(request({"XQVRTA001"}, {}, disabled)), R"(["QVRTX201","XQVRTA001"])");

    const std::string enabled = "[" + custom_rule_json("XQVRTA001", true) + "]";
    EXPECT_EQ(answer_of(request({"X"}, {}, enabled)), R"(["QVRTX201","XQVRTA001"])");
    // Ignore can drop either member of the pair on its own.
    EXPECT_EQ(answer_of(request({"X"}, {"XQVRTA001"}, enabled)), R"(["QVRTX201"])");
    EXPECT_EQ(answer_of(request({"X"}, {"QVRTX201"}, enabled)), R"(["XQVRTA001"])");
    EXPECT_EQ(answer_of(request({"QVRTX201", "XQVRTA001"}, {}, enabled)), R"(["QVRTX201","XQVRTA001"])");
    // A declared custom rule that `select` does not pick adds nothing.
    EXPECT_EQ(answer_of(request({"QVRTS201"}, {}, enabled)), R"(["QVRTS201"])");
    // "QVRT" does not cover custom codes, "XQVRT" does not cover built-in ones.
    EXPECT_EQ(answer_of(request({"XQVRT"}, {}, enabled)), R"(["QVRTX201","XQVRTA001"])");
}

TEST(SelectedCodes, RequestFailures) {
    // The version is checked before the config, so the malformed "bad" selector is never reported.
    EXPECT_EQ(answer_of(R"({"version":2,"config":{"select":["bad"]},"custom_rules":[]})"),
              "error: unsupported vesk native API version 2; expected 1");
    // The parser reports the position where input ran out; this input is 25 characters long, hence
    // column 25.
    EXPECT_EQ(answer_of(R"({"version":1,"config":{}})"),
              "error: invalid vesk policy request: missing field `custom_rules` at line 1 column 25");
    EXPECT_EQ(answer_of(""), "error: invalid vesk policy request: EOF while parsing a value at line 1 column 0");
    // A custom rule declared with the code QVRTS201 is rejected as an invalid rule code before any
    // selection happens.
    EXPECT_EQ(answer_of(request({"QVRT"}, {}, "[" + custom_rule_json("QVRTS201", true) + "]")),
              "error: invalid vesk rule code: QVRTS201");
    // Config validation beyond selectors reaches the caller through the same error path.
    EXPECT_EQ(answer_of(R"({"version":1,"config":{"layout":{"levels":[]}},"custom_rules":[]})"),
              "error: vesk.layout.levels must contain at least one normalized relative path");
}

// The tier resolution behind selection, with a warn group.
class Tiers : public ::testing::Test {
protected:
    // Each test gets its own copy; rules points into it, so catalogue must not be resized or
    // reassigned while rules is in use.
    Catalogue catalogue = builtin_rule_catalogue();
    Selection rules;
    policy::RuleNamespaces namespaces = policy::default_rule_namespaces();
    void SetUp() override {
        // Pointers go in catalogue order, so rules[0] is the first catalogue entry.
        for (const auto& entry : catalogue) rules.push_back(&entry);
    }
    // Returns "<ok>" on success so passing and failing resolutions compare alike as strings.
    std::string resolve_error(const Codes& select, const Codes& warn, const Codes& ignore) {
        auto r = resolve_rule_tiers(rules, SelectorGroups{select, warn, ignore}, namespaces);
        if (auto* d = std::get_if<policy::SelectorDiagnostic>(&r)) return selection_error_message(*d);
        return "<ok>";
    }
};

TEST_F(Tiers, ConflictsAndGroupChecks) {
    // Selected exactly and warned by prefix, QVRTS201 gets a TierConflict naming the two tiers in
    // group order.
    EXPECT_EQ(resolve_error({"QVRTS201"}, {"QVRTS2"}, {}),
              R"(invalid vesk policy: TierConflict { code: "QVRTS201", first: Blocking, second: Warning })");
    EXPECT_EQ(resolve_error({}, {"QVRTS201"}, {"QVRTS"}),
              R"(invalid vesk policy: TierConflict { code: "QVRTS201", first: Warning, second: Ignored })");
    // Covered by both select and ignore: only ignored, no conflict.
    EXPECT_EQ(resolve_error({"QVRTS"}, {}, {"QVRTS201"}), "<ok>");
    // Groups are checked in order select, warn, ignore.
    EXPECT_EQ(resolve_error({"QVRT"}, {"QVRTZ"}, {"bad"}), "vesk rule selector matches no rules: QVRTZ");
    // Once warn is empty, the ignore group's malformed "bad" is reached; these selector errors
    // carry no "invalid vesk policy:" prefix, unlike the conflicts above.
    EXPECT_EQ(resolve_error({"QVRT"}, {}, {"bad"}), "malformed vesk rule selector: bad");
}

TEST_F(Tiers, TiersKeepCatalogueOrder) {
    // Select names S2 before H, yet blocking below lists every H code first.
    auto r = resolve_rule_tiers(rules, SelectorGroups{Codes{"QVRTS2", "QVRTH"}, Codes{"QVRTJ001"}, Codes{"QVRTH1"}},
                                namespaces);
    ASSERT_TRUE(std::holds_alternative<RuleTiers>(r));
    const RuleTiers& tiers = std::get<RuleTiers>(r);
    Codes blocking, warning, ignored;
    for (auto* rule : tiers.blocking) blocking.push_back(rule->code);
    for (auto* rule : tiers.warning) warning.push_back(rule->code);
    for (auto* rule : tiers.ignored) ignored.push_back(rule->code);
    // QVRTH101 is missing here: the ignore prefix QVRTH1 takes it from the broader select prefix
    // QVRTH without a conflict.
    EXPECT_EQ(blocking, (Codes{"QVRTH001", "QVRTH002", "QVRTH201", "QVRTH301", "QVRTH302", "QVRTH303", "QVRTH304",
                               "QVRTH305", "QVRTS201", "QVRTS202"}));
    EXPECT_EQ(warning, Codes{"QVRTJ001"});
    EXPECT_EQ(ignored, Codes{"QVRTH101"});
}

TEST_F(Tiers, DuplicateImplementation) {
    // A rule list holding one entry twice lists one implementation twice.
    Selection doubled = {rules[0], rules[0]};
    auto r = resolve_rule_tiers(doubled, SelectorGroups{Codes{"QVRTH001"}, {}, {}}, namespaces);
    ASSERT_TRUE(std::holds_alternative<policy::SelectorDiagnostic>(r));
    EXPECT_EQ(selection_error_message(std::get<policy::SelectorDiagnostic>(r)),
              R"(invalid vesk policy: DuplicateImplementation { first_code: "QVRTH001", second_code: "QVRTH001", implementation_code: "QVRTH001" })");
    // A diagnostic built directly is formatted the same way, with each field printed by name.
    EXPECT_EQ(selection_error_message(policy::diagnostic::SelectorMatchesOnlyInapplicableRules{"select", "QVRTS", false}),
              R"(invalid vesk policy: SelectorMatchesOnlyInapplicableRules { group: "select", selector: "QVRTS", exact: false })");
}

}  // namespace
}  // namespace vesk::engine

namespace vesk::engine {
namespace {

// Tens of thousands of custom rules and hundreds of thousands of selectors: every
// selector is looked up once, not tested against every rule (which would take
// minutes here).
TEST(SelectionAtScale, ManyRulesAndManySelectors) {
    // The expectations below imply codes XQVRTA000 through XQVRTZ999, 26 letters of 1000 each.
    std::vector<facts::CustomRule> custom = testing::numbered_custom_rules(26'000);
    // Even indices are enabled; index 25999, XQVRTZ999, is odd and so disabled.
    for (std::size_t i = 0; i < custom.size(); ++i) custom[i].enabled_by_default = i % 2 == 0;
    const Catalogue catalogue = build_rule_catalogue(custom).value();
    // The last code, named over and over; its rule is not enabled by default.
    const std::vector<std::string> select(600'000, "XQVRTZ999");
    // 600,000 copies of one exact code still yield one entry, and ignoring QVRTX201 keeps it out
    // although a custom rule is selected.
    auto selection = select_rules(catalogue, select, std::vector<std::string>(600'000, "QVRTX201"));
    ASSERT_TRUE(selection.ok()) << selection.error();
    ASSERT_EQ(selection->size(), 1u);
    EXPECT_EQ(selection->front()->code, "XQVRTZ999");

    // "XQVRT" covers every custom rule but selects only those enabled by default;
    // named ones join them.
    std::vector<std::string> wide(300'000, "XQVRT");
    wide.push_back("XQVRTA001");
    // The ignore prefix XQVRTB removes all 1000 B rules, enabled or not.
    selection = select_rules(catalogue, wide, std::vector<std::string>(300'000, "XQVRTB"));
    ASSERT_TRUE(selection.ok()) << selection.error();
    // QVRTX201, A000..A998 even and A001, then C..Z even: 1 + 500 + 1 + 24 * 500.
    ASSERT_EQ(selection->size(), 1u + 500u + 1u + 24u * 500u);
    // QVRTX201 comes first; A001, disabled but named, sits between A000 and A002 in catalogue
    // order.
    EXPECT_EQ((*selection)[0]->code, "QVRTX201");
    EXPECT_EQ((*selection)[1]->code, "XQVRTA000");
    EXPECT_EQ((*selection)[2]->code, "XQVRTA001");
    EXPECT_EQ((*selection)[3]->code, "XQVRTA002");
    EXPECT_EQ(selection->back()->code, "XQVRTZ998");

    // XQVRTZ99, XQVRTZ9 and QVRTS3 each match some rule, so only the last entry decides the
    // outcome.
    std::vector<std::string> unmatched(600'000, "XQVRTZ99");
    unmatched.push_back("XQVRTZ9");
    unmatched.push_back("QVRTS3");
    unmatched.push_back("XQVRTZ1000");
    selection = select_rules(catalogue, unmatched, {});
    ASSERT_FALSE(selection.ok());
    // XQVRTZ1000 has four digits where the codes have three and is reported as malformed, even
    // after 600,002 selectors that match.
    EXPECT_EQ(selection.error(), "malformed vesk rule selector: XQVRTZ1000");
    unmatched.pop_back();
    // QVRTS9 is well-formed, but no built-in code starts with it.
    unmatched.push_back("QVRTS9");
    selection = select_rules(catalogue, unmatched, {});
    ASSERT_FALSE(selection.ok());
    EXPECT_EQ(selection.error(), "vesk rule selector matches no rules: QVRTS9");
}

}  // namespace
}  // namespace vesk::engine
