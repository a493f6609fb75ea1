#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/rules/model_rules.hpp"

namespace vesk::rules {
namespace {

config::ThresholdOverride override_of(std::vector<std::string> paths, std::uint32_t min_tests) {
    return config::ThresholdOverride{std::move(paths), {{"min_tests_per_model", min_tests}}, "reason"};
}

TEST(ThresholdOverrides, CompileInOrder) {
    auto matchers = compile_threshold_overrides({override_of({"models/mart/*"}, 5), override_of({"models/*", "x/?"}, 2)});
    ASSERT_TRUE(matchers.ok()) << matchers.error();
    ASSERT_EQ(matchers->size(), 2u);
    EXPECT_EQ((*matchers)[0].thresholds.at("min_tests_per_model"), 5u);
    EXPECT_EQ((*matchers)[1].thresholds.at("min_tests_per_model"), 2u);
    EXPECT_TRUE((*matchers)[0].paths.is_match("models/mart/a.sql"));
    EXPECT_FALSE((*matchers)[0].paths.is_match("other/b.sql"));
    // "*" and "?" also match "/", and a pattern matches the whole path.
    EXPECT_TRUE((*matchers)[1].paths.is_match("models/sales/orders.sql"));
    EXPECT_TRUE((*matchers)[1].paths.is_match("x//"));
    EXPECT_FALSE((*matchers)[1].paths.is_match("a/models/x.sql"));
    // Case-sensitive, and a backslash is no escape.
    EXPECT_FALSE((*matchers)[1].paths.is_match("Models/a.sql"));
    auto none = compile_threshold_overrides({});
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());
}

TEST(ThresholdOverrides, FirstFailingPatternGivesTheGlobError) {
    auto failed = compile_threshold_overrides({override_of({"ok/*"}, 1), override_of({"a/[b", "c/[d"}, 1)});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().rfind("error parsing glob 'a/[b': ", 0), 0u) << failed.error();
    auto braces = compile_threshold_overrides({override_of({"a/{b,}"}, 1)});
    // An empty alternative is dropped, not an error.
    EXPECT_TRUE(braces.ok());
}

class ModelParse : public ::testing::Test {
protected:
    facts::EvaluateRequest request;
    facts::SelectedRuleMap selected;
    std::vector<ThresholdOverrideMatcher> thresholds;

    std::string run(std::string sql) {
        facts::Model model;
        model.relative_path = "models/orders.sql";
        model.query_sql = std::move(sql);
        const ModelRuleContext context{model, request.config, selected, request, thresholds, true};
        auto faults = evaluate_model_rules(context);
        if (!faults.ok()) return faults.error();
        return "faults: " + std::to_string(faults->size());
    }
};

TEST_F(ModelParse, UnusableSqlFailsWhateverIsSelected) {
    EXPECT_EQ(run("select 1"), "faults: 0");
    EXPECT_EQ(run("with s as (select * from __ref('a')) select * from s;"), "faults: 0");
    EXPECT_EQ(run(""), "could not parse models/orders.sql for vesk: expected one statement");
    EXPECT_EQ(run("-- only a comment\n/* and another */ ;"),
              "could not parse models/orders.sql for vesk: expected one statement");
    EXPECT_EQ(run("select 1; select 2"), "could not parse models/orders.sql for vesk: expected one statement");
    EXPECT_EQ(run("insert into t values (1)"), "could not parse models/orders.sql for vesk: expected a query");
    const std::string deep = "select " + std::string(60, '(') + "1" + std::string(60, ')');
    EXPECT_EQ(run(deep), "could not parse models/orders.sql for vesk: sql parser error: recursion limit exceeded");
    const std::string bad = run("select (1");
    EXPECT_EQ(bad.rfind("could not parse models/orders.sql for vesk: sql parser error: ", 0), 0u) << bad;
}

TEST(ProjectRules, NoFaultsYet) {
    facts::EvaluateRequest request;
    EXPECT_TRUE(evaluate_project_rules({}, request).empty());
}

}  // namespace
}  // namespace vesk::rules
