// The rules run with the first model only: duplicate enum domains (QVRTH101), public
// declaration placement (QVRTH201) and custom rule harness cases (QVRTX201).

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/json/reader.hpp"
#include "src/rules/tests/support.hpp"

namespace vesk::rules {
namespace {

using testing::describe;
using testing::Selection;

using Members = std::vector<std::pair<std::string, std::string>>;  // name, value as JSON text

// Each member value is parsed as JSON, in the given order. A parse failure fails the test and
// stores a default json::Value, so the declaration is still built.
facts::Declaration declaration(std::string name, std::string relative_path, const Members& members = {}) {
    facts::Declaration d;
    d.name = std::move(name);
    d.relative_path = std::move(relative_path);
    for (const auto& [member, text] : members) {
        auto value = json::parse_value(text);
        EXPECT_TRUE(value.ok()) << text;
        d.members.push_back(facts::DeclarationMember{member, value.ok() ? std::move(value).value() : json::Value()});
    }
    return d;
}

// Runs check_model on one fixed model, models/a.sql; passing false for run_project_rules shows
// that project-wide rules need it. An evaluation error comes back as a single "error: ..." line,
// so a failing comparison prints it.
std::vector<std::string> run(const facts::EvaluateRequest& request, const Selection& selection,
                             bool run_project_rules = true) {
    const facts::Model model = testing::model_with_sql("models/a.sql", "select 1 as one");
    auto faults = testing::check_model(model, selection, request, run_project_rules);
    EXPECT_TRUE(faults.ok()) << faults.error();
    return faults.ok() ? describe(*faults) : std::vector<std::string>{"error: " + faults.error()};
}

// Builds an expected QVRTH101 line: the later declaration's path and name, then the earlier one it
// repeats.
std::string h101(const std::string& path, const std::string& name, const std::string& earlier) {
    return "QVRTH101 " + path + ":1:1 enum " + name + " duplicates " + earlier + " | QVRTH101 remediation";
}

// duplicate says whether the second declaration repeats the first.
struct DomainCase {
    std::string label;
    Members first;
    Members second;
    bool duplicate;
};

// Members compare as an unordered multiset of name and value pairs. Names compare bytewise, and
// integers and floats are different kinds. Floats compare by value, and any exponent makes a
// float. Arrays and object keys compare in order, and texts compare after unescaping. Minus zero,
// even written as -0, reads as a float zero, so -0 equals 0.00 but not 0. Names and texts compare
// as whole values, so quotes inside them cannot forge extra pairs.
TEST(DuplicateEnums, MembersCompareAsACollectionOfJsonValues) {
    const std::vector<DomainCase> cases = {
        {"member order does not matter", {{"a", "\"x\""}, {"b", "\"y\""}}, {{"b", "\"y\""}, {"a", "\"x\""}}, true},
        {"no members at all", {}, {}, true},
        {"an integer is not a float", {{"a", "1"}}, {{"a", "1.0"}}, false},
        {"a string is not a number", {{"a", "\"1\""}}, {{"a", "1"}}, false},
        {"floats compare by value", {{"a", "1.0"}}, {{"a", "1.00"}}, true},
        {"an exponent makes a float", {{"a", "1e2"}}, {{"a", "100.0"}}, true},
        {"an exponent never equals an integer", {{"a", "1e2"}}, {{"a", "100"}}, false},
        {"negative integers", {{"a", "-3"}}, {{"a", "-3"}}, true},
        {"null and booleans", {{"a", "null"}, {"b", "true"}}, {{"b", "true"}, {"a", "null"}}, true},
        {"true is not false", {{"b", "true"}}, {{"b", "false"}}, false},
        {"null is not absent", {{"a", "null"}}, {}, false},
        {"repeats count", {{"a", "1"}, {"a", "1"}}, {{"a", "1"}}, false},
        {"repeats in any order", {{"a", "1"}, {"a", "2"}, {"a", "1"}}, {{"a", "2"}, {"a", "1"}, {"a", "1"}}, true},
        {"names compare bytewise", {{"a", "1"}}, {{"A", "1"}}, false},
        {"names pair with their own values", {{"a", "1"}, {"b", "2"}}, {{"a", "2"}, {"b", "1"}}, false},
        {"arrays element by element", {{"a", "[1,[2.0,\"x\"]]"}}, {{"a", "[1, [2.00, \"x\"]]"}}, true},
        {"array order matters", {{"a", "[1,2]"}}, {{"a", "[2,1]"}}, false},
        {"objects alike", {{"a", "{\"k\":1,\"j\":[true]}"}}, {{"a", "{ \"k\" : 1, \"j\" : [true] }"}}, true},
        {"object key order matters", {{"a", "{\"k\":1,\"j\":2}"}}, {{"a", "{\"j\":2,\"k\":1}"}}, false},
        // A negative zero is the number zero, in a float's kind only.
        {"a negative zero is zero", {{"a", "-0.0"}}, {{"a", "0.0"}}, true},
        {"minus zero reads as a float zero", {{"a", "-0"}}, {{"a", "0.00"}}, true},
        {"a float zero is no integer zero", {{"a", "-0"}}, {{"a", "0"}}, false},
        {"nested negative zeros", {{"a", "[{\"k\":-0.0}]"}}, {{"a", "[{\"k\":0e5}]"}}, true},
        {"a tiny negative is no zero", {{"a", "-0.05"}}, {{"a", "0.05"}}, false},
        {"a text holding minus zero is a text", {{"a", "\"-0.0\""}}, {{"a", "\"0.0\""}}, false},
        {"escaped texts alike", {{"a", "\"\\u0041\\n\""}}, {{"a", "\"A\\n\""}}, true},
        // A name holding quotes, a colon and a comma is still one name.
        {"names cannot run into values", {{"a\":1,\"b", "2"}}, {{"a", "1"}, {"b", "2"}}, false},
        {"texts cannot run into names", {{"a", "\"x\\\",\\\"b\\\":\\\"y\""}}, {{"a", "\"x\""}, {"b", "\"y\""}}, false},
    };
    // Only QVRTH101 is selected, so placement faults never mix in.
    Selection selection{"QVRTH101"};
    for (const DomainCase& c : cases) {
        facts::EvaluateRequest request = facts::make_default_evaluate_request();
        request.public_enums = {declaration("first", "enums/sales/first.yml", c.first),
                                declaration("second", "enums/sales/second.yml", c.second)};
        std::vector<std::string> expected;
        // The later declaration, second, is reported against the earlier one, first.
        if (c.duplicate) expected.push_back(h101("enums/sales/second.yml", "second", "first"));
        EXPECT_EQ(run(request, selection), expected) << c.label;
    }
}

// Public enums come first, then each model's declarations in request.models order, so z comes
// before a. b matches a, skipping other, whose members differ. c then names b, the most recent
// match, not a. early carries a copy of the public "other", so it is reported as duplicating other
// at other's own path.
TEST(DuplicateEnums, EachRepeatNamesTheMostRecentEarlierDeclaration) {
    const Members status = {{"open", "1"}, {"closed", "2"}};
    facts::EvaluateRequest request = facts::make_default_evaluate_request();
    request.public_enums = {declaration("a", "enums/sales/a.yml", status),
                            declaration("other", "enums/sales/other.yml", {{"open", "1"}}),
                            declaration("b", "enums/sales/b.yml", status)};
    // Models in request order, not by path; a declaration repeated from the public ones
    // duplicates itself.
    facts::Model late = testing::model_with_sql("models/z.sql", "select 1");
    late.enum_declarations = {declaration("c", "models/z.yml", status)};
    facts::Model early = testing::model_with_sql("models/a.sql", "select 1");
    early.enum_declarations = {request.public_enums[1]};
    request.models = {late, early};
    EXPECT_EQ(run(request, Selection{"QVRTH101"}), (std::vector<std::string>{
                                                       h101("enums/sales/b.yml", "b", "a"),
                                                       h101("models/z.yml", "c", "b"),
                                                       h101("enums/sales/other.yml", "other", "other"),
                                                   }));
}

// Builds an expected QVRTH201 line; under is the folder text the remediation suggests.
std::string h201(const std::string& path, const std::string& name, const std::string& under) {
    return "QVRTH201 " + path + ":1:1 public declaration " + name +
           " has no configured domain folder | Move this declaration under " + under + "/ at this file path.";
}

// path is the declaration's path and domains is the configured domain list.
struct PlacementCase {
    std::string path;
    std::vector<std::string> domains;
    std::string under;  // empty: no fault
};

// The first segment is taken as the role folder, and the second must equal a configured domain
// exactly, with something beneath it. enums/Sales fails on case and enums/sales on having no file.
// A lone file name becomes the role, giving status.yml/sales|finance, and an empty role segment is
// accepted. The remediation joins the domains with "|", an empty one included ("enums/|sales").
// With no domains, enums/anything/status.yml and enums// pass, while enums/status.yml and the
// empty path get a "<domain>" placeholder.
TEST(DeclarationPlacement, RoleFolderThenAConfiguredDomain) {
    const std::vector<std::string> two = {"sales", "finance"};
    const std::vector<PlacementCase> cases = {
        {"enums/sales/status.yml", two, ""},
        {"enums/finance/deep/status.yml", two, ""},
        {"enums/marketing/status.yml", two, "enums/sales|finance"},
        {"enums/Sales/status.yml", two, "enums/sales|finance"},
        {"enums/sales", two, "enums/sales|finance"},
        {"status.yml", two, "status.yml/sales|finance"},
        {"enums//status.yml", two, "enums/sales|finance"},
        {"/sales/status.yml", two, ""},
        {"enums//status.yml", {"", "sales"}, ""},
        {"enums/marketing/status.yml", {"", "sales"}, "enums/|sales"},
        {"enums/anything/status.yml", {}, ""},
        {"enums//", {}, ""},
        {"enums/status.yml", {}, "enums/<domain>"},
        {"", {}, "/<domain>"},
    };
    Selection selection{"QVRTH201"};
    for (const PlacementCase& c : cases) {
        facts::EvaluateRequest request = facts::make_default_evaluate_request();
        request.config.domains = c.domains;
        request.public_enums = {declaration("status", c.path)};
        std::vector<std::string> expected;
        if (!c.under.empty()) expected.push_back(h201(c.path, "status", c.under));
        EXPECT_EQ(run(request, selection), expected) << c.path;
    }
}

// Enums are checked before constants, each in request order. constants/sales/ok.yml passes, and
// model enum declarations are not checked.
TEST(DeclarationPlacement, EnumsThenConstantsInRequestOrder) {
    facts::EvaluateRequest request = facts::make_default_evaluate_request();
    request.config.domains = {"sales"};
    request.public_constants = {declaration("rate", "constants/rate.yml"), declaration("ok", "constants/sales/ok.yml")};
    request.public_enums = {declaration("kind", "enums/kind.yml"), declaration("tier", "enums/x/tier.yml")};
    // Model enum declarations are not public ones.
    facts::Model model = testing::model_with_sql("models/a.sql", "select 1");
    model.enum_declarations = {declaration("local", "local.yml")};
    request.models = {model};
    EXPECT_EQ(run(request, Selection{"QVRTH201"}), (std::vector<std::string>{
                                                       h201("enums/kind.yml", "kind", "enums/sales"),
                                                       h201("enums/x/tier.yml", "tier", "enums/sales"),
                                                       h201("constants/rate.yml", "rate", "constants/sales"),
                                                   }));
}

// Line and column default to 0; the report shows each 0 as 1.
facts::CustomRule custom_rule(std::string code, std::uint32_t test_cases, std::optional<std::string> source = std::nullopt,
                              std::uint64_t line = 0, std::uint64_t column = 0) {
    facts::CustomRule rule;
    rule.code = std::move(code);
    rule.test_case_count = test_cases;
    rule.source = std::move(source);
    rule.source_line = line;
    rule.source_column = column;
    return rule;
}

// at is the rendered location, and counts reads as "<found> harness cases; <required>".
std::string x201(const std::string& at, const std::string& code, const std::string& counts) {
    return "QVRTX201 " + at + " custom rule " + code + " has " + counts + " required | QVRTX201 remediation";
}

TEST(CustomRuleHarnessCases, SelectedRulesBelowTheRequiredCount) {
    facts::EvaluateRequest request = facts::make_default_evaluate_request();
    request.custom_rules = {
        custom_rule("XQVRT001", 0),
        custom_rule("XQVRT002", 0, "rules/checks.py", 12, 0),
        custom_rule("XQVRT003", 0, "rules/checks.py", 0, 7),
        custom_rule("XQVRT004", 0),  // not selected
        custom_rule("XQVRT005", 1, "rules/five.py", 4294967296u, 3),
    };
    Selection selection{"QVRTX201", "XQVRT001", "XQVRT002", "XQVRT003", "XQVRT005"};
    EXPECT_EQ(run(request, selection), (std::vector<std::string>{
                                           x201("vesk:1:1", "XQVRT001", "0 harness cases; 1"),
                                           x201("rules/checks.py:12:1", "XQVRT002", "0 harness cases; 1"),
                                           x201("rules/checks.py:1:7", "XQVRT003", "0 harness cases; 1"),
                                       }));

    // With a threshold of 3, a rule with 2 cases is reported but one with 3 is not: meeting the
    // count is enough.
    request.config.thresholds = {{"min_custom_rule_test_cases", 3}};
    request.custom_rules = {custom_rule("XQVRT001", 2), custom_rule("XQVRT002", 3)};
    EXPECT_EQ(run(request, selection), (std::vector<std::string>{x201("vesk:1:1", "XQVRT001", "2 harness cases; 3")}));

    // A zero requirement reports neither rule.
    request.config.thresholds = {{"min_custom_rule_test_cases", 0}};
    EXPECT_EQ(run(request, selection), std::vector<std::string>{});

    // The rule's own code must be selected: a selected custom rule alone reports nothing.
    request.config.thresholds = {};
    EXPECT_EQ(run(request, Selection{"XQVRT001", "XQVRT002"}), std::vector<std::string>{});
}

// With project rules on, faults come as QVRTH101, QVRTH201, QVRTX201 regardless of selection
// order; with them off, none appear. Calling evaluate_project_wide_model_rules directly with the
// first-model flag gives the same faults whatever the model's SQL, and is_project_wide_model_fault
// accepts each one. With the flag false it returns nothing, and a QVRTH001 fault is not counted as
// project-wide.
TEST(ProjectWideRules, OnlyWithTheFirstModelAndInBlockOrder) {
    facts::EvaluateRequest request = facts::make_default_evaluate_request();
    request.public_enums = {declaration("a", "enums/a.yml"), declaration("b", "enums/b.yml")};
    request.custom_rules = {custom_rule("XQVRT001", 0)};
    Selection selection{"XQVRT001", "QVRTX201", "QVRTH201", "QVRTH101"};
    const std::vector<std::string> all = {
        h101("enums/b.yml", "b", "a"),
        h201("enums/a.yml", "a", "enums/<domain>"),
        h201("enums/b.yml", "b", "enums/<domain>"),
        x201("vesk:1:1", "XQVRT001", "0 harness cases; 1"),
    };
    EXPECT_EQ(run(request, selection, true), all);
    EXPECT_EQ(run(request, selection, false), std::vector<std::string>{});

    // The same faults alone, for a first model whose other faults come from the cache.
    const facts::Model model = testing::model_with_sql("models/a.sql", "not sql at all");
    const std::vector<ThresholdOverrideMatcher> none;
    const ModelRuleContext first{model, request.config, selection.map(), request, none, true};
    const std::vector<facts::Fault> faults = evaluate_project_wide_model_rules(first);
    EXPECT_EQ(describe(faults), all);
    for (const facts::Fault& fault : faults) EXPECT_TRUE(is_project_wide_model_fault(fault)) << fault.code;
    const ModelRuleContext later{model, request.config, selection.map(), request, none, false};
    EXPECT_TRUE(evaluate_project_wide_model_rules(later).empty());
    EXPECT_FALSE(is_project_wide_model_fault(facts::Fault{"QVRTH001", "models/a.sql", 1, 1, "m", "r"}));
}

}  // namespace
}  // namespace vesk::rules
