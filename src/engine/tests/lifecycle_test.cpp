#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "src/engine/catalogue.hpp"
#include "src/engine/lifecycle.hpp"
#include "src/engine/selection.hpp"

namespace vesk::engine {
namespace {

facts::Fault fault(std::string code, std::string path, std::uint64_t line = 1, std::uint64_t column = 1,
                   std::string message = "m") {
    return facts::Fault{std::move(code), std::move(path), line, column, std::move(message), "r"};
}

struct Scene {
    facts::EvaluateRequest request;
    Catalogue catalogue = builtin_rule_catalogue();
    Selection selection;

    void select(std::vector<std::string> select, std::vector<std::string> ignore = {}) {
        auto s = select_rules(catalogue, select, ignore);
        ASSERT_TRUE(s.ok()) << s.error();
        selection = std::move(s).value();
    }
    void except(std::string rule, std::string path, std::string reason = "accepted") {
        request.config.rule_exceptions.push_back({std::move(rule), std::move(path), std::move(reason)});
    }
    void ignore(std::vector<std::string> rules, std::vector<std::string> paths) {
        request.config.rule_ignores.push_back({std::move(rules), std::move(paths), "noise"});
    }
    Result<std::vector<facts::Fault>> run(std::vector<facts::Fault> faults) {
        return apply_lifecycle(request, selection, std::move(faults));
    }
    // "path:line:column:code" of each surviving fault, or the error.
    std::vector<std::string> outcome(std::vector<facts::Fault> faults) {
        auto r = run(std::move(faults));
        if (!r.ok()) return {"error: " + r.error()};
        std::vector<std::string> out;
        for (const auto& f : *r)
            out.push_back(f.path + ":" + std::to_string(f.line) + ":" + std::to_string(f.column) + ":" + f.code);
        return out;
    }
};

using Lines = std::vector<std::string>;

TEST(Lifecycle, NothingInNothingOut) {
    Scene s;
    EXPECT_EQ(s.outcome({}), Lines{});
}

TEST(Lifecycle, FindingOrder) {
    Scene s;
    s.select({"QVRT"});
    EXPECT_EQ(s.outcome({fault("QVRTS201", "b.sql", 1), fault("QVRTS201", "a.sql", 9), fault("QVRTS201", "a.sql", 2),
                         fault("QVRTS001", "a.sql", 2), fault("QVRTS201", "a.sql", 2, 1, "a")}),
              (Lines{"a.sql:2:1:QVRTS001", "a.sql:2:1:QVRTS201", "a.sql:2:1:QVRTS201", "a.sql:9:1:QVRTS201",
                     "b.sql:1:1:QVRTS201"}));
    // Same position and code: the message decides.
    auto r = s.run({fault("QVRTS201", "a.sql", 2, 1, "b"), fault("QVRTS201", "a.sql", 2, 1, "a")});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ((*r)[0].message, "a");
    EXPECT_EQ((*r)[0].remediation, "r");
}

TEST(Lifecycle, ExceptionCoversEveryFaultOfItsRuleAtItsPath) {
    Scene s;
    s.select({"QVRT"});
    s.except("QVRTS201", "models/a.sql");
    EXPECT_EQ(s.outcome({fault("QVRTS201", "models/a.sql", 3, 4), fault("QVRTS201", "models/a.sql", 9, 1),
                         fault("QVRTS001", "models/a.sql"), fault("QVRTS201", "models/b.sql")}),
              (Lines{"models/a.sql:1:1:QVRTS001", "models/b.sql:1:1:QVRTS201"}));
}

TEST(Lifecycle, StaleException) {
    Scene s;
    s.select({"QVRT"});
    s.except("QVRTS201", "models/a.sql", "reason not shown");
    EXPECT_EQ(s.outcome({fault("QVRTS201", "models/b.sql")}),
              Lines{"error: stale vesk exception suppresses no fault: QVRTS201 at models/a.sql"});
    // The rule taken out of the selection: never stale, suppresses nothing.
    s.select({"QVRT"}, {"QVRTS201"});
    EXPECT_EQ(s.outcome({fault("QVRTS001", "models/a.sql")}), Lines{"models/a.sql:1:1:QVRTS001"});
}

TEST(Lifecycle, ExceptionBeatsIgnoreAndIsNotStale) {
    Scene s;
    s.select({"QVRT"});
    s.except("QVRTS201", "models/a.sql");
    s.ignore({"QVRTS"}, {"*.sql"});
    EXPECT_EQ(s.outcome({fault("QVRTS201", "models/a.sql"), fault("QVRTJ001", "models/a.sql")}),
              Lines{"models/a.sql:1:1:QVRTJ001"});
}

TEST(Lifecycle, RuleIgnorePatterns) {
    Scene s;
    s.select({"QVRT"});
    s.ignore({"QVRTS"}, {"*.sql"});
    EXPECT_EQ(s.outcome({fault("QVRTS201", "a.sql"), fault("QVRTS001", "models/a.sql"), fault("QVRTJ001", "a.sql"),
                         fault("QVRTS201", "a.yml")}),
              (Lines{"a.sql:1:1:QVRTJ001", "a.yml:1:1:QVRTS201"}));
    Scene t;
    t.select({"QVRT"});
    t.ignore({"QVRTS201"}, {"models/*.sql"});
    EXPECT_EQ(t.outcome({fault("QVRTS201", "models/a.sql"), fault("QVRTS201", "models/sub/a.sql")}),
              Lines{"models/sub/a.sql:1:1:QVRTS201"});
}

TEST(Lifecycle, Failures) {
    struct Case {
        std::vector<facts::Fault> faults;
        std::vector<config::RuleException> exceptions;
        std::vector<config::RuleIgnore> ignores;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{fault("QVRTS201", "a.sql", 4294967296ull, 4294967296ull)}, {}, {}, "vesk fault line exceeds u32"},
        {{fault("QVRTS201", "a.sql", 1, 4294967296ull)}, {}, {}, "vesk fault column exceeds u32"},
        {{fault("QVRTS201", "a.sql"), fault("QVRTS2", "a.sql")}, {}, {},
         "invalid vesk lifecycle: expected one exact rule code: QVRTS2"},
        {{fault("QVRTS201", "/abs.sql")}, {}, {},
         "invalid vesk lifecycle: path must be repository-relative POSIX text: /abs.sql"},
        {{fault("QVRTS201", "./a.sql")}, {}, {},
         "invalid vesk lifecycle: path must be repository-relative POSIX text: ./a.sql"},
        // The first bad fault answers; its code before its path; any line or column out
        // of range, however late, before either.
        {{fault("QVRTS201", "a.sql"), fault("QVRTS2", "/abs.sql"), fault("QVRTS201", "/abs.sql")}, {}, {},
         "invalid vesk lifecycle: expected one exact rule code: QVRTS2"},
        {{fault("QVRTS201", "a.sql"), fault("QVRTS201", "/b.sql"), fault("QVRTS2", "a.sql")}, {}, {},
         "invalid vesk lifecycle: path must be repository-relative POSIX text: /b.sql"},
        {{fault("QVRTS2", "a.sql"), fault("QVRTS201", "b.sql", 4294967296ull)}, {}, {}, "vesk fault line exceeds u32"},
        {{fault("QVRTS201", "/abs.sql"), fault("QVRTS201", "b.sql", 1, 4294967296ull)}, {}, {},
         "vesk fault column exceeds u32"},
        {{}, {{"QVRTS201", "../a.sql", "r"}}, {},
         "invalid vesk lifecycle: path must be repository-relative POSIX text: ../a.sql"},
        {{fault("QVRTS201", "a.sql")}, {{"QVRTS201", "a.sql", "one"}, {"QVRTS201", "a.sql", "two"}}, {},
         "invalid vesk lifecycle: overlapping exact suppressions for QVRTS201 at a.sql"},
        {{}, {}, {{{"QVRTS"}, {"/abs/*.sql"}, "r"}},
         "invalid vesk lifecycle: invalid repository path pattern: /abs/*.sql"},
        {{}, {{"QVRTS201", "a.sql", " \t"}}, {}, "invalid vesk lifecycle: suppression reason must be non-empty"},
        {{}, {}, {{{}, {"a.sql"}, "r"}},
         "invalid vesk lifecycle: scoped ignores require selectors, paths, and a non-empty reason"},
        {{}, {}, {{{"qvrt"}, {"a.sql"}, "r"}}, "invalid vesk lifecycle: expected one exact rule code: qvrt"},
    };
    for (const Case& c : cases) {
        Scene s;
        s.select({"QVRT"});
        s.request.config.rule_exceptions = c.exceptions;
        s.request.config.rule_ignores = c.ignores;
        auto r = s.run(c.faults);
        ASSERT_FALSE(r.ok()) << c.error;
        EXPECT_EQ(r.error(), c.error);
    }
}

// The faults in the order a stable sort by the full order gives, whether or not
// exceptions and ignores removed some first: a block of project-level faults ahead of
// many models' runs (paths short enough to live inside the fault, and longer), runs
// of one path met twice, groups past the small-group sort, and ties broken by code,
// message and remediation.
TEST(Lifecycle, OrderIsTheStableSortOfTheFullOrder) {
    std::uint64_t state = 99;
    auto next = [&](std::uint64_t bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (state >> 33) % bound;
    };
    const char* const codes[] = {"QVRTS201", "QVRTS001", "QVRTL001", "XQVRTA001"};
    auto path_of = [](std::uint64_t k) {
        return k % 3 == 0 ? "m" + std::to_string(k) + ".sql"
                          : "models/staging/some_domain/model_number_" + std::to_string(k) + ".sql";
    };
    for (int round = 0; round < 24; ++round) {
        std::vector<facts::Fault> faults;
        const std::uint64_t models = 1 + next(300);
        for (std::uint64_t i = 0, front = next(40); i < front; ++i)
            faults.push_back(fault(codes[next(4)], "tests/t" + std::to_string(next(20)) + ".sql", 1 + next(3), 1));
        for (std::uint64_t m = 0; m < models; ++m) {
            const std::string path = path_of(round % 2 == 0 ? m : next(models));
            for (std::uint64_t i = 0, size = next(m % 50 == 7 ? 80 : 9); i < size; ++i) {
                facts::Fault f = fault(codes[next(4)], path, 1 + next(5), 1 + next(3), next(2) == 0 ? "a" : "b");
                if (next(3) == 0) f.remediation = "q";
                faults.push_back(std::move(f));
            }
        }
        Scene s;
        s.select({"QVRT"});
        if (round % 3 == 1) s.ignore({"QVRTL"}, {"m1*.sql"});
        std::vector<facts::Fault> expected;
        for (const facts::Fault& f : faults)
            if (!(round % 3 == 1 && f.code == "QVRTL001" && f.path.starts_with("m1") && f.path.find('/') == f.path.npos))
                expected.push_back(f);
        std::stable_sort(expected.begin(), expected.end(), [](const facts::Fault& a, const facts::Fault& b) {
            return std::tie(a.path, a.line, a.column, a.code, a.message, a.remediation) <
                   std::tie(b.path, b.line, b.column, b.code, b.message, b.remediation);
        });
        auto r = s.run(std::move(faults));
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(*r, expected) << "round " << round;
    }
}

TEST(Lifecycle, LargestPositionsPassUnchanged) {
    Scene s;
    s.select({"QVRT"});
    auto r = s.run({fault("QVRTS201", "a.sql", 4294967295ull, 0)});
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ((*r)[0].line, 4294967295ull);
    EXPECT_EQ((*r)[0].column, 0u);
}

TEST(Lifecycle, SuppressionCounts) {
    Scene s;
    s.select({"QVRT"});
    const policy::ExactSuppression suppressions[] = {{"QVRTS201", "a.sql", "r", {}}, {"QVRTJ001", "b.sql", "r", {}}};
    const config::RuleIgnore ignores[] = {{{"QVRTN"}, {"**"}, "r"}};
    std::vector<policy::Finding> findings;
    for (auto f : {fault("QVRTS201", "a.sql", 1), fault("QVRTS201", "a.sql", 2), fault("QVRTJ001", "b.sql"),
                   fault("QVRTN001", "c.sql"), fault("QVRTN002", "d/c.sql"), fault("QVRTL001", "c.sql")})
        findings.push_back(fault_to_finding(std::move(f)).value());
    const std::vector<std::string> codes = {"QVRTS201", "QVRTJ001"};
    auto r = apply_suppressions(std::move(findings), codes, suppressions, ignores, policy::default_rule_namespaces());
    ASSERT_TRUE(r.ok());
    const auto& outcome = r.value();
    EXPECT_EQ(outcome.matched_exceptions, 2u);
    EXPECT_EQ(outcome.ignored, 2u);
    ASSERT_EQ(outcome.findings.size(), 1u);
    EXPECT_EQ(outcome.findings[0].code, "QVRTL001");
}

}  // namespace
}  // namespace vesk::engine

namespace vesk::engine {
namespace {

// Tens of thousands of distinct fault codes against rule ignores listing hundreds of
// thousands of selectors: each code asks for its own few prefixes instead of trying
// every selector (which would take minutes here).
TEST(Lifecycle, RuleIgnoresAtScale) {
    std::vector<facts::Fault> faults;
    std::vector<std::string> codes;
    for (std::size_t i = 0; i < 26'000; ++i) {
        char code[10];
        std::snprintf(code, sizeof code, "XQVRT%c%03zu", static_cast<char>('A' + i / 1000), i % 1000);
        codes.emplace_back(code);
        faults.push_back(fault(code, i % 2 == 0 ? "models/a.sql" : "models/b.sql"));
    }
    Scene s;
    s.ignore(std::vector<std::string>(600'000, "QVRTS"), {"**"});
    std::vector<std::string> last(600'000, "XQVRTZ99");
    last.push_back("X");
    s.ignore(std::move(last), {"models/a.sql"});
    auto survivors = s.run(std::move(faults));
    ASSERT_TRUE(survivors.ok()) << survivors.error();
    // The first ignore covers none of the codes; the second covers all of them, at
    // a.sql only: what is left is every fault at b.sql.
    std::size_t at_b = 0;
    for (const facts::Fault& f : *survivors) {
        ASSERT_EQ(f.path, "models/b.sql") << f.code;
        ++at_b;
    }
    EXPECT_EQ(at_b, 13'000u);
}

// Many ignores over one code are matched together; what they remove is what trying
// them one by one removes, for pattern families sharing names, folders and endings,
// patterns with classes and groups, and ignores of other codes.
TEST(Lifecycle, ManyIgnoresRemoveWhatEachWouldRemove) {
    Scene s;
    s.select({"QVRT"});
    for (int i = 0; i < 60; ++i) {
        const std::string n = std::to_string(i);
        s.ignore({"QVRTS"}, {"m" + n + ".sql"});
        s.ignore({"QVRT"}, {"models/d" + n + "/**"});
        s.ignore({"QVRTS201"}, {"models/**/*_" + n + ".sql", "x/[ab]" + n + "/*.sql"});
        s.ignore({"QVRTL"}, {"models/{a,b}/q" + n + ".sql"});
    }
    std::vector<facts::Fault> faults;
    for (int i = 0; i < 150; ++i) {
        const std::string n = std::to_string(i % 70);
        for (const char* code : {"QVRTS201", "QVRTS001", "QVRTL001"})
            for (const std::string& path : {"deep/er/m" + n + ".sql", "models/d" + n + "/x.sql", "models/e/f_" + n + ".sql",
                                            "x/a" + n + "/y.sql", "models/b/q" + n + ".sql", "other/z" + n + ".sql"})
                faults.push_back(fault(code, path, static_cast<std::uint64_t>(i) + 1));
    }
    // The answer of each ignore on its own, through the index's per-ignore test.
    auto namespaces = policy::validate_rule_namespaces(policy::kStandardNamespace, policy::kCustomNamespace);
    ASSERT_TRUE(namespaces.ok());
    std::vector<std::string> codes = {"QVRTL001", "QVRTS001", "QVRTS201"};
    policy::RuleIgnoreIndex one_by_one;
    for (const config::RuleIgnore& ignore : s.request.config.rule_ignores) {
        auto patterns = policy::compile_path_patterns(ignore.paths);
        ASSERT_TRUE(patterns.ok());
        policy::add_rule_ignore(one_by_one, std::move(patterns).value(), ignore.rules, codes);
    }
    std::vector<std::string> expected;
    for (const facts::Fault& f : faults)
        if (!policy::rule_ignores_match(one_by_one, f.code, f.path))
            expected.push_back(f.path + ":" + std::to_string(f.line) + ":" + f.code);
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> got;
    auto survivors = s.run(std::move(faults));
    ASSERT_TRUE(survivors.ok()) << survivors.error();
    for (const facts::Fault& f : *survivors) got.push_back(f.path + ":" + std::to_string(f.line) + ":" + f.code);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    EXPECT_LT(got.size(), 2700u);  // the ignores did remove something
    EXPECT_GT(got.size(), 0u);
}

}  // namespace
}  // namespace vesk::engine
