#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "src/engine/catalogue.hpp"
#include "src/engine/evaluate.hpp"
#include "src/engine/selection.hpp"
#include "src/engine/tests/support.hpp"

namespace vesk::engine {
namespace {

namespace fs = std::filesystem;

std::string error_of(std::string_view request) {
    auto r = evaluate_request(request);
    return r.ok() ? "<ok> " + r.value() : r.error();
}

TEST(Evaluate, FirstFailingStepWins) {
    struct Case {
        std::string request;
        std::string error;
    };
    const std::string bad_rule = R"({"code":"XQVRTa001","family":"f","slug":"s","message":"m","remediation":"r","implementation_fingerprint":"i"})";
    const std::string custom_rule = R"({"code":"XQVRTA001","family":"f","slug":"s","message":"m","remediation":"r","implementation_fingerprint":"i","enabled_by_default":true})";
    const std::vector<Case> cases = {
        {R"({"version":2,"config":{"layout":{"levels":[]}},"models":[{"query_sql":"x"}]})",
         "unsupported vesk native API version 2; expected 1"},
        {R"({"config":{"layout":{"levels":[]}},"custom_rules":[)" + bad_rule + "]}",
         "vesk.layout.levels must contain at least one normalized relative path"},
        {R"({"config":{"select":["QVRTZ"]},"custom_rules":[)" + bad_rule + "]}", "invalid vesk rule code: XQVRTa001"},
        {R"({"config":{"select":["QVRTZ"],"rule_exceptions":[{"rule":"QVRTZ001","path":"a","reason":"r"}]}})",
         "vesk rule selector matches no rules: QVRTZ"},
        {R"({"config":{"select":["QVRT"],"rule_exceptions":[{"rule":"QVRTZ001","path":"a","reason":"r"}],
             "rule_ignores":[{"rules":["QVRTZ"],"paths":["a"],"reason":"r"}]}})",
         "vesk exceptions target unknown rules: QVRTZ001"},
        {R"({"config":{"select":["X"],"rule_ignores":[{"rules":["QVRTS","QVRTZ"],"paths":["a"],"reason":"r"}]},
             "custom_rules":[)" + custom_rule + "]}",
         "vesk rule-ignore selector matches no rules: QVRTZ"},
        {R"({"config":{"select":["X"],"rule_exceptions":[{"rule":"QVRTS201","path":"missing.sql","reason":"r"}]},
             "custom_rules":[)" + custom_rule + "]}",
         "selected custom vesk rules require a custom host"},
        {R"({"config":{"select":["QVRTS"],"ignore":["QVRTS"],
             "rule_exceptions":[{"rule":"QVRTS201","path":"missing.sql","reason":"r"}]}})",
         "vesk exception path does not exist: missing.sql"},
        {R"({"project_dir":"/nonexistent-vesk-dir","config":{"select":["QVRTX001"]},"models":[{"query_sql":"select 1"}]})",
         "could not read vesk project directory: No such file or directory (os error 2)"},
        {R"({"config":{"select":["QVRTS"],"cache":{}},"models":[{"relative_path":"a.sql","query_sql":"select 1"},
             {"relative_path":"b.sql","query_sql":"select"}]})",
         "could not parse b.sql for vesk: sql parser error: expected an expression, found end of input at line 1 column 7"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.request), c.error) << c.request;
}

TEST(Evaluate, EmptySelectionAnswer) {
    auto r = evaluate_request(R"({"models":[{"relative_path":"a.sql","query_sql":"not sql"}]})");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->rfind(R"({"version":1,"faults":[],"evaluated_models":0,"cache_hits":0,"cache_misses":0,"ruleset_fingerprint":")", 0),
              0u)
        << *r;
}

TEST(Evaluate, ModelsAreCountedWithTheCacheOff) {
    auto r = evaluate_request(R"({"config":{"select":["QVRTS"],"cache":{"enabled":false}},
        "models":[{"relative_path":"b.sql","query_sql":"select 1"},{"relative_path":"a.sql","query_sql":"select 1"},
                  {"relative_path":"a.sql","query_sql":"select 2"}]})");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_NE(r->find(R"("evaluated_models":3,"cache_hits":0,"cache_misses":3)"), std::string::npos) << *r;
}

// The select_star_allow patterns are compiled once for the evaluation and asked by
// every model: models the patterns let through (by any of them, merged) and models
// they do not, in one evaluation; a bad pattern fails it, as the first pattern checked.
TEST(Evaluate, SelectStarAllowAcrossModels) {
    const std::string models = R"("models":[{"relative_path":"models/a/x.sql","query_sql":"select * from t"},
        {"relative_path":"models/b/y.sql","query_sql":"select * from t"},
        {"relative_path":"models/c/z.sql","query_sql":"select * from t"},
        {"relative_path":"models/a/w.sql","query_sql":"select *, 1 as n from t"}]})";
    std::string allow = R"([{"paths":["models/a/*.sql"],"reason":"r"})";
    for (int i = 0; i < 20; ++i) allow += R"(,{"paths":["models/q)" + std::to_string(i) + R"(/**"],"reason":"r"})";
    allow += R"(,{"paths":["**/z.sql"],"reason":"r"}])";
    auto r = evaluate_request(R"({"config":{"select":["QVRTS201"],"cache":{"enabled":false},"select_star_allow":)" +
                              allow + "}," + models);
    ASSERT_TRUE(r.ok()) << r.error();
    // Only y.sql is not let through; w.sql mixes its star with a column.
    for (const char* path : {"models/a/w.sql", "models/b/y.sql"})
        EXPECT_NE(r->find(std::string(R"("path":")") + path + "\""), std::string::npos) << path << " " << *r;
    for (const char* path : {"models/a/x.sql", "models/c/z.sql"})
        EXPECT_EQ(r->find(std::string(R"("path":")") + path + "\""), std::string::npos) << path << " " << *r;

    const std::string bad = R"([{"paths":["models/a/*.sql"],"reason":"r"},{"paths":["models/{a"],"reason":"r"},
        {"paths":["[z"],"reason":"r"}])";
    const std::string error = error_of(R"({"config":{"select":["QVRTS201"],"cache":{"enabled":false},"select_star_allow":)" +
                                       bad + "}," + models);
    EXPECT_NE(error.find("models/{a"), std::string::npos) << error;
}

TEST(Evaluate, InterruptionStopsBetweenModels) {
    // The check answers true once two models' cache files are written: the call then
    // ends before the third model, with no further file.
    testing::TempDir project("vesk-interrupt");
    std::string request = R"({"config":{"select":["QVRTS"]},"project_dir":")" + project.path().string() +
                          R"(","models":[)";
    for (int i = 0; i < 10; ++i) {
        if (i > 0) request += ",";
        request += R"({"relative_path":"m)" + std::to_string(i) + R"(.sql","query_sql":"select 1"})";
    }
    request += "]}";
    const fs::path cache = project.path() / std::string(kCacheFolder);
    auto cache_files = [&] {
        std::error_code ec;
        std::size_t count = 0;
        for (auto it = fs::directory_iterator(cache, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            ++count;
        return count;
    };
    std::size_t asked = 0;
    auto r = evaluate_request(request, [&] {
        ++asked;
        return cache_files() >= 2;
    });
    ASSERT_FALSE(r.ok()) << r.value();
    EXPECT_EQ(r.error(), kInterruptedMessage);
    EXPECT_EQ(cache_files(), 2u);
    EXPECT_GE(asked, 3u);
}

// The order a stable sort by relative_path gives: paths that are prefixes of others
// (at and around the sixteen-byte steps the sort reads them in), zero bytes, bytes
// above 0x7f, the empty path, long shared beginnings, and paths repeated.
TEST(DriverChecks, ModelsInPathOrder) {
    std::vector<std::string> paths = {"", "a", std::string("a\0", 2), std::string("a\0\0", 3), "b", "\xff", "\x80" "a",
                                      "A", "models/logistics", "models/logistics/", "models/logistics/intermediate",
                                      "models/logistics/intermediate/x.sql", std::string(32, 'x'), std::string(31, 'x'),
                                      std::string(33, 'x'), std::string(16, 'x') + std::string("\0", 1)};
    std::uint64_t state = 7;
    auto next = [&](std::uint64_t bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (state >> 33) % bound;
    };
    for (int i = 0; i < 400; ++i) {
        std::string path = "models/" + std::string(next(3) == 0 ? "sales" : "logistics") + "/";
        for (std::uint64_t k = 0, size = next(40); k < size; ++k) path += "ab\0\xe9/"[next(5)];
        paths.push_back(std::move(path));
    }
    for (int i = 0; i < 100; ++i) paths.push_back(paths[next(paths.size())]);
    std::vector<facts::Model> models(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        models[i].relative_path = paths[next(paths.size())];
        models[i].name = std::to_string(i);
    }
    std::vector<const facts::Model*> expected;
    for (const facts::Model& model : models) expected.push_back(&model);
    std::stable_sort(expected.begin(), expected.end(),
                     [](const facts::Model* a, const facts::Model* b) { return a->relative_path < b->relative_path; });
    EXPECT_EQ(models_in_path_order(models), expected);
    EXPECT_TRUE(models_in_path_order({}).empty());
    EXPECT_EQ(models_in_path_order(std::span<const facts::Model>(models.data(), 1)),
              std::vector<const facts::Model*>{&models[0]});
}

TEST(DriverChecks, ExceptionTargets) {
    const Catalogue catalogue = builtin_rule_catalogue();
    config::VeskConfig config;
    config.rule_exceptions = {{"XQVRTB001", "a", "r"}, {"QVRTS999", "a", "r"}, {"XQVRTB001", "b", "r"},
                              {"QVRTJ001", "a", "r"}};
    const Status status = check_exception_targets(catalogue, config);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "vesk exceptions target unknown rules: QVRTS999, XQVRTB001");
    config.rule_exceptions = {{"QVRTJ001", "a", "r"}};
    EXPECT_TRUE(check_exception_targets(catalogue, config).ok());
}

TEST(DriverChecks, RuleIgnoreSelectors) {
    const Catalogue catalogue = builtin_rule_catalogue();
    config::VeskConfig config;
    config.rule_ignores = {{{"QVRT", "Q"}, {"a"}, "r"}, {{"QVRTS2", "QVRTS9", "QVRTZ"}, {"a"}, "r"}};
    const Status status = check_rule_ignore_selectors(catalogue, config);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "vesk rule-ignore selector matches no rules: QVRTS9");
}

TEST(DriverChecks, CacheSwitch) {
    const Catalogue catalogue = [] {
        facts::CustomRule rule;
        rule.code = "XQVRTA001";
        rule.enabled_by_default = true;
        return build_rule_catalogue({rule}).value();
    }();
    const Selection builtin_only = {&catalogue[0]};
    const Selection with_custom = {&catalogue[0], &catalogue.back()};
    for (bool enabled : {false, true})
        for (bool cacheable : {false, true}) {
            const config::CacheConfig cache{enabled, cacheable};
            EXPECT_EQ(cache_switch(cache, builtin_only), enabled);
            EXPECT_EQ(cache_switch(cache, with_custom), enabled && cacheable);
        }
}

TEST(DriverChecks, SelectedRuleMapIsKeyedByCode) {
    const Catalogue catalogue = builtin_rule_catalogue();
    const Selection selection = {&catalogue[3], &catalogue[1]};
    const SelectedRuleMap map = make_selected_rule_map(selection);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.begin()->first, catalogue[1].code);
    EXPECT_EQ(map.begin()->second, &catalogue[1]);
    EXPECT_EQ(map.rbegin()->second, &catalogue[3]);
}

TEST(DriverChecks, ExceptionPathsNameRegularFiles) {
    const testing::TempDir temp("vesk-exception-paths");
    const fs::path& root = temp.path();
    testing::write_file(root / "models" / "a.sql", "select 1");
    fs::create_symlink("a.sql", root / "models" / "link.sql");
    fs::create_symlink("gone.sql", root / "models" / "dangling.sql");

    auto check = [&](std::string path) {
        config::VeskConfig config;
        config.rule_exceptions = {{"QVRTS201", "models/a.sql", "r"}, {"QVRTS201", path, "r"}};
        const Status status = check_exception_paths(root.string(), config);
        return status.ok() ? std::string("<ok>") : status.error();
    };
    EXPECT_EQ(check("models/a.sql"), "<ok>");
    EXPECT_EQ(check("models/link.sql"), "<ok>");
    EXPECT_EQ(check("models"), "vesk exception path does not exist: models");
    EXPECT_EQ(check("models/dangling.sql"), "vesk exception path does not exist: models/dangling.sql");
    EXPECT_EQ(check("models/b.sql"), "vesk exception path does not exist: models/b.sql");
    // A NUL would cut the path short at the system call: the path names nothing.
    EXPECT_EQ(check(std::string("models/a.sql\0x", 14)),
              "vesk exception path does not exist: " + std::string("models/a.sql\0x", 14));
}

}  // namespace
}  // namespace vesk::engine

namespace vesk::engine {
namespace {

// Every rule-ignore selector is one lookup in the sorted catalogue, however many
// rules and selectors there are.
TEST(DriverChecks, RuleIgnoreSelectorsAtScale) {
    const Catalogue catalogue = build_rule_catalogue(testing::numbered_custom_rules(26'000)).value();
    config::VeskConfig config;
    config.rule_ignores = {{std::vector<std::string>(600'000, "XQVRTZ999"), {"a"}, "r"},
                           {std::vector<std::string>(600'000, "XQVRTZ99"), {"a"}, "r"}};
    EXPECT_TRUE(check_rule_ignore_selectors(catalogue, config).ok());
    config.rule_ignores.back().rules.push_back("QVRTS9");
    const Status status = check_rule_ignore_selectors(catalogue, config);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "vesk rule-ignore selector matches no rules: QVRTS9");
}

}  // namespace
}  // namespace vesk::engine
