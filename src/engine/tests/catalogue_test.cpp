#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/engine/catalogue.hpp"
#include "src/engine/tests/support.hpp"

namespace vesk::engine {
namespace {

using testing::read_file;

facts::CustomRule custom(std::string code) {
    facts::CustomRule rule;
    rule.code = std::move(code);
    rule.family = "custom-family";
    rule.slug = "custom-slug";
    rule.message = "custom message";
    rule.remediation = "Fix it.";
    rule.implementation_fingerprint = "impl-1";
    return rule;
}

TEST(Catalogue, DocumentMatchesGoldenFile) {
    // The golden file was written from the rule tables independently of this code;
    // every byte of it is part of the ruleset fingerprint and so of every cache key.
    const std::string golden = read_file(std::string(VESK_TEST_DATA_DIR) + "/catalogue.json");
    ASSERT_FALSE(golden.empty());
    const std::string document = catalogue_json();
    EXPECT_EQ(document, golden);
    EXPECT_EQ(document.rfind(R"({"version":1,"rules":[{"code":"QVRTH001","family":"hygiene",)", 0), 0u);
    EXPECT_EQ(document.substr(document.size() - 2), "]}");
}

TEST(Catalogue, BuiltinEntries) {
    const Catalogue catalogue = builtin_rule_catalogue();
    ASSERT_EQ(catalogue.size(), 44u);
    EXPECT_EQ(catalogue.front().code, "QVRTH001");
    EXPECT_EQ(catalogue.back().code, "QVRTX201");
    std::size_t project_wide = 0;
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const facts::RuleMetadata& entry = catalogue[i];
        if (i > 0) {
            EXPECT_LT(catalogue[i - 1].code, entry.code);
        }
        EXPECT_TRUE(entry.enabled_by_default) << entry.code;
        EXPECT_FALSE(entry.custom) << entry.code;
        EXPECT_EQ(entry.implementation_fingerprint, "0.75.1");
        EXPECT_EQ(entry.guidance.has_value(), entry.code == "QVRTX002") << entry.code;
        EXPECT_FALSE(entry.remediation.empty());
        EXPECT_NE(entry.remediation.back(), '\n');
        project_wide += entry.project_wide ? 1 : 0;
    }
    EXPECT_EQ(project_wide, 17u);
}

TEST(Catalogue, MinimumTestsRemediationHoldsItsGuidance) {
    const Catalogue catalogue = builtin_rule_catalogue();
    const facts::RuleMetadata* entry = nullptr;
    for (const auto& e : catalogue)
        if (e.code == "QVRTX002") entry = &e;
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->guidance);
    const facts::RuleGuidance& g = *entry->guidance;
    EXPECT_EQ(entry->remediation.size(), 633u);
    EXPECT_EQ(g.good_example.size(), 183u);
    EXPECT_EQ(g.anti_tautology.size(), 226u);
    EXPECT_EQ(g.mutation_check.size(), 132u);
    const std::string base = "Add a SQL unit test that mocks each real import and asserts concrete transformed rows.";
    EXPECT_EQ(base.size(), 86u);
    EXPECT_EQ(entry->remediation, base + "\n\n" + g.good_example + "\n\n" + g.anti_tautology + "\n\n" + g.mutation_check);
    EXPECT_TRUE(entry->remediation.ends_with("revert the mutation."));
}

TEST(Catalogue, EmptyCustomListIsTheBuiltinCatalogue) {
    auto catalogue = build_rule_catalogue({});
    ASSERT_TRUE(catalogue.ok()) << catalogue.error();
    EXPECT_EQ(*catalogue, builtin_rule_catalogue());
}

TEST(Catalogue, CustomRulesFollowInCodeOrder) {
    facts::CustomRule b = custom("XQVRTB001");
    b.enabled_by_default = true;
    b.project_wide = true;
    b.source = "rules/b.py";
    b.test_case_count = 3;
    auto catalogue = build_rule_catalogue({b, custom("XQVRTA001")});
    ASSERT_TRUE(catalogue.ok()) << catalogue.error();
    ASSERT_EQ(catalogue->size(), 46u);
    EXPECT_EQ((*catalogue)[43].code, "QVRTX201");
    const facts::RuleMetadata& a_entry = (*catalogue)[44];
    const facts::RuleMetadata& b_entry = (*catalogue)[45];
    EXPECT_EQ(a_entry.code, "XQVRTA001");
    EXPECT_FALSE(a_entry.enabled_by_default);
    EXPECT_FALSE(a_entry.project_wide);
    EXPECT_TRUE(a_entry.custom);
    EXPECT_FALSE(a_entry.guidance);
    EXPECT_EQ(a_entry.implementation_fingerprint, "impl-1");
    EXPECT_EQ(b_entry.code, "XQVRTB001");
    EXPECT_TRUE(b_entry.enabled_by_default);
    EXPECT_TRUE(b_entry.project_wide);
    EXPECT_TRUE(b_entry.custom);
    EXPECT_EQ(b_entry.family, "custom-family");
    EXPECT_EQ(b_entry.slug, "custom-slug");
    EXPECT_EQ(b_entry.message, "custom message");
    EXPECT_EQ(b_entry.remediation, "Fix it.");
}

TEST(Catalogue, InvalidCustomCodes) {
    const std::vector<std::string> codes = {"QVRTS201", "XQVRTA01",  "XQVRTa001", "XQVRTA0011", " XQVRTA001",
                                            "",         "XQVRT",     "XQVRTA001 ", std::string("XQVRTA00\0", 9)};
    for (const std::string& code : codes) {
        auto catalogue = build_rule_catalogue({custom("XQVRTA001"), custom(code)});
        ASSERT_FALSE(catalogue.ok()) << code;
        EXPECT_EQ(catalogue.error(), "invalid vesk rule code: " + code);
    }
    // The code checks run over every rule before the duplicate check.
    auto both = build_rule_catalogue({custom("XQVRTB002"), custom("XQVRTB002"), custom("bad")});
    ASSERT_FALSE(both.ok());
    EXPECT_EQ(both.error(), "invalid vesk rule code: bad");
}

TEST(Catalogue, DuplicateCustomCodes) {
    auto one = build_rule_catalogue({custom("XQVRTB002"), custom("XQVRTA001"), custom("XQVRTB002")});
    ASSERT_FALSE(one.ok());
    EXPECT_EQ(one.error(), "duplicate vesk rule codes: XQVRTB002");
    // Only the smallest repeated code is named.
    auto two = build_rule_catalogue({custom("XQVRTC003"), custom("XQVRTB002"), custom("XQVRTC003"),
                                     custom("XQVRTB002")});
    ASSERT_FALSE(two.ok());
    EXPECT_EQ(two.error(), "duplicate vesk rule codes: XQVRTB002");
}

}  // namespace
}  // namespace vesk::engine
