#include "policy/rule_codes.hpp"

#include <gtest/gtest.h>

namespace vesk::policy {
namespace {

TEST(RuleCodesTest, SelectorAndExactCodeGrammar) {
    const RuleNamespaces ns = default_rule_namespaces();
    struct Case {
        const char* text;
        bool selector;
        bool exact;
    };
    const Case cases[] = {
        {"", false, false},
        {"Q", true, false},
        {"X", true, false},
        {"QV", true, false},
        {"XQV", true, false},
        {"QVRT", true, false},
        {"XQVRT", true, false},
        {"QVRTR", true, false},
        {"XQVRTA", true, false},
        {"QVRTR5", true, false},
        {"QVRTR50", true, false},
        {"QVRTR501", true, true},
        {"QVRTX201", true, true},
        {"XQVRTA001", true, true},
        {"XQVRTZ999", true, true},
        {"QVRTR5012", false, false},   // four digits
        {"XQVRTA0012", false, false},
        {"QVRT5", false, false},       // digit right after the namespace
        {"XQVRT0", false, false},
        {"QVRTRR", false, false},      // two letters
        {"QVRTR5A", false, false},
        {"qvrtr501", false, false},
        {"qvrt", false, false},
        {"q", false, false},
        {"QVRTr501", false, false},
        {"QX", false, false},
        {"XQVRTR50 ", false, false},
        {" QVRTR501", false, false},
        {"QVRTR501 ", false, false},
        {"XQ", true, false},
        {"XX", false, false},
        {"QVRTA\xd9\xa1", false, false},  // Arabic-Indic digit one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_rule_selector(ns, c.text), c.selector);
        EXPECT_EQ(is_exact_rule_code(ns, c.text), c.exact);
    }
}

TEST(RuleCodesTest, ValidateRuleNamespaces) {
    const std::string message =
        "rule namespaces must be distinct ASCII uppercase names and the custom namespace must start with X";
    EXPECT_EQ(message.size(), 97u);
    struct Case {
        const char* standard;
        const char* custom;
        bool ok;
    };
    const Case cases[] = {
        {"QVRT", "XQVRT", true},
        {"QVRT", "X", true},
        {"A", "XA", true},
        {"QVRT1", "XQVRT", false},
        {"QvRT", "XQVRT", false},
        {"QVRT", "XQVRt", false},
        {"QVRT", "QVRTX", false},
        {"", "XQVRT", false},
        {"QVRT", "", false},
        {"XA", "XA", false},
        {"QVRT ", "XQVRT", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.standard) + "|" + c.custom);
        const auto r = validate_rule_namespaces(c.standard, c.custom);
        ASSERT_EQ(r.ok(), c.ok);
        if (r.ok()) {
            EXPECT_EQ(r->standard_namespace(), c.standard);
            EXPECT_EQ(r->custom_namespace(), c.custom);
        } else {
            EXPECT_EQ(r.error(), message);
        }
    }
}

TEST(RuleCodesTest, OtherNamespacesDriveTheSameTests) {
    const auto ns = validate_rule_namespaces("AB", "X").value();
    EXPECT_TRUE(is_exact_rule_code(ns, "ABC123"));
    EXPECT_TRUE(is_exact_rule_code(ns, "XC123"));
    EXPECT_FALSE(is_exact_rule_code(ns, "QVRTR501"));
    EXPECT_TRUE(is_rule_selector(ns, "A"));
    EXPECT_TRUE(is_rule_selector(ns, "XC1"));
    EXPECT_FALSE(is_rule_selector(ns, "Q"));
}

TEST(RuleCodesTest, SelectorCoversCodesByBytePrefix) {
    EXPECT_TRUE(selector_covers("QVRTR", "QVRTR501"));
    EXPECT_TRUE(selector_covers("Q", "QVRTR501"));
    EXPECT_TRUE(selector_covers("QVRTR501", "QVRTR501"));
    EXPECT_FALSE(selector_covers("QVRTR501", "QVRTR50"));
    EXPECT_FALSE(selector_covers("X", "QVRTX201"));
    EXPECT_FALSE(selector_covers("QVRTS", "QVRTR501"));
}

TEST(RuleCodesTest, DiagnosticDebugText) {
    using namespace diagnostic;
    struct Case {
        SelectorDiagnostic diagnostic;
        const char* text;
    };
    const Case cases[] = {
        {InvalidSelector{"select", "qvrt"}, R"(InvalidSelector { group: "select", selector: "qvrt" })"},
        {SelectorMatchesNoConfiguredRule{"warn", "QVRTZ"},
         R"(SelectorMatchesNoConfiguredRule { group: "warn", selector: "QVRTZ" })"},
        {SelectorMatchesOnlyInapplicableRules{"select", "QVRTR5", false},
         R"(SelectorMatchesOnlyInapplicableRules { group: "select", selector: "QVRTR5", exact: false })"},
        {SelectorMatchesOnlyInapplicableRules{"ignore", "QVRTR501", true},
         R"(SelectorMatchesOnlyInapplicableRules { group: "ignore", selector: "QVRTR501", exact: true })"},
        {tier_conflict("QVRTR501", Tier::Blocking, Tier::Warning),
         R"(TierConflict { code: "QVRTR501", first: Blocking, second: Warning })"},
        {tier_conflict("XQVRTA001", Tier::Warning, Tier::Ignored),
         R"(TierConflict { code: "XQVRTA001", first: Warning, second: Ignored })"},
        {DuplicateImplementation{"QVRTR501", "XQVRTR501", "QVRTR501"},
         R"(DuplicateImplementation { first_code: "QVRTR501", second_code: "XQVRTR501", implementation_code: "QVRTR501" })"},
        // Texts that never reach a diagnostic in practice still get debug escapes.
        {InvalidSelector{"se\"l\\ect", "a\tb\x01\xc3\xa9"},
         R"(InvalidSelector { group: "se\"l\\ect", selector: "a\tb\u{1})" "\xc3\xa9\" }"},
    };
    for (const auto& c : cases) EXPECT_EQ(debug_selector_diagnostic(c.diagnostic), c.text);
    EXPECT_EQ(tier_name(Tier::Ignored), "Ignored");
    EXPECT_EQ(SelectorDiagnostic(DuplicateImplementation{}).index(), 4u);
}

}  // namespace
}  // namespace vesk::policy
