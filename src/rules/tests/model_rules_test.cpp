#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "sql/parser.hpp"
#include "src/rules/_helpers/check/model_check.hpp"
#include "src/rules/analysis/queries.hpp"
#include "src/rules/model_rules.hpp"
#include "src/rules/tests/support.hpp"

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

// The tree views the parsed text, so a temporary text must not be parseable: it would
// die under the tree.
template <typename T>
concept Parsable = requires(T&& text) { sql::parse(std::forward<T>(text)); };
static_assert(Parsable<const std::string&>);
static_assert(Parsable<std::string_view>);
static_assert(!Parsable<std::string>);
static_assert(!Parsable<const std::string>);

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

TEST_F(ModelParse, FailuresTakePrecedenceInTheirOrder) {
    const std::string prefix = "could not parse models/orders.sql for vesk: ";
    struct Case {
        std::string sql;
        std::string outcome;  // a failure without the prefix, or "faults: N"
    };
    const Case cases[] = {
        // Trailing and doubled separators make no statement of their own.
        {"select 1;", "faults: 0"},
        {"select 1;;\n", "faults: 0"},
        {";", "expected one statement"},
        {" \n\t", "expected one statement"},
        {"-- select 1", "expected one statement"},
        // A parser error anywhere in the text wins over the count of statements.
        {"select 1; select (2", "sql parser error: "},
        {"insert into t values (1); select (", "sql parser error: "},
        // The count wins over the kind of statement.
        {"insert into t values (1); select 1", "expected one statement"},
        {"select 1; insert into t values (1)", "expected one statement"},
        // Every statement that is not a query.
        {"insert into t values (1);", "expected a query"},
        {"with s as (select 1) insert into t select * from s", "expected a query"},
        {"create table t (a int)", "expected a query"},
        {"update t set a = 1", "expected a query"},
        {"delete from t", "expected a query"},
        // Query bodies of every kind are queries.
        {"(select 1)", "faults: 0"},
        {"values (1)", "faults: 0"},
        {"select 1 union all select 2", "faults: 0"},
    };
    for (const Case& c : cases) {
        const std::string outcome = run(c.sql);
        if (c.outcome.starts_with("faults: ")) {
            EXPECT_EQ(outcome, c.outcome) << c.sql;
        } else if (c.outcome.ends_with(": ")) {
            EXPECT_EQ(outcome.rfind(prefix + c.outcome, 0), 0u) << c.sql << " gave " << outcome;
        } else {
            EXPECT_EQ(outcome, prefix + c.outcome) << c.sql;
        }
    }
}

// The passthrough flag from a model's SQL and its number of references, computed
// from the same analysis the driver shares with the blocks.
bool passthrough(std::string sql, std::size_t references) {
    facts::Model model;
    model.query_sql = std::move(sql);
    model.references.resize(references);
    auto tree = sql::parse(model.query_sql);
    EXPECT_TRUE(tree.ok()) << model.query_sql;
    if (!tree.ok()) return false;
    const sql::Query& query = *tree->statements()[0]->query;
    const std::vector<std::string> macro_references = extract_macro_references(model.query_sql);
    const std::vector<CteSummary> ctes = query.with ? summarise_ctes(query.with->ctes) : std::vector<CteSummary>{};
    return is_passthrough_model(model, query, macro_references, ctes);
}

TEST(PassthroughModel, OneDependencyPassedThroughItsOneCte) {
    struct Case {
        std::string sql;
        std::size_t references;
        bool passthrough;
    };
    const Case cases[] = {
        {"with s as (select * from __ref('a')) select * from s", 1, true},
        {"with s as (select id, name as label from __source('crm', 'x')) select s.id, name from s as t", 1, true},
        {"with s as (select * from __ref('a')) select * from s;", 1, true},
        // Exactly one reference.
        {"with s as (select * from __ref('a')) select * from s", 2, false},
        {"with s as (select * from __ref('a')) select * from s", 0, false},
        // The table's name is compared byte for byte with the CTE's name.
        {"with s as (select * from __ref('a')) select * from S", 1, false},
        {"with S as (select * from __ref('a')) select * from s", 1, false},
        {"with s as (select * from __ref('a')) select * from x.s", 1, false},
        // Quotes are kept on the table's name and removed from the CTE's.
        {"with \"s\" as (select * from __ref('a')) select * from s", 1, true},
        {"with \"s\" as (select * from __ref('a')) select * from \"s\"", 1, false},
        // The body selects plainly from one table.
        {"with s as (select * from __ref('a')) select * from s where x = 1", 1, false},
        {"with s as (select * from __ref('a')) select count(*) from s", 1, false},
        {"with s as (select * from __ref('a')) select * from s join s t using (id)", 1, false},
        {"with s as (select * from __ref('a')) select * from s, s", 1, false},
        {"with s as (select * from __ref('a')) select * from (select * from s) x", 1, false},
        {"with s as (select * from __ref('a')) (select * from s)", 1, false},
        {"with s as (select * from __ref('a')) select * from __ref('a')", 1, false},
        // One macro reference in the whole text, comments included.
        {"with s as (select * from __ref('a')) select * from s -- was __ref('b')", 1, false},
        // One CTE, and it is a passthrough select.
        {"with s as (select * from __ref('a') limit 1) select * from s", 1, false},
        {"with s as (select * from __ref('a')), t as (select 1) select * from s", 1, false},
        {"select * from __ref('a')", 1, false},
        // Only the CTE must not order or limit; the body may, and DISTINCT and an alias
        // keep a select simple.
        {"with s as (select * from __ref('a')) select * from s order by id limit 5", 1, true},
        {"with s as (select * from __ref('a')) select distinct s.* from s", 1, true},
        {"with s as (select * from __ref('a')) select a, s.b as c from s", 1, true},
        {"with s as (select * from __ref('a')) select a, 1 as b from s", 1, false},
        // A star after an expression is a star, in the CTE and in the body alike.
        {"with s as (select f(x).* from __ref('a')) select a from s", 1, true},
        {"with s as (select * from __ref('a')) select (s.payload).* from s", 1, true},
        {"with s as (select f(x).*, y from __ref('a')) select a from s", 1, false},
        {"with s as (select * from __ref('a')) select (s.payload).*, a from s", 1, false},
        {"with s as (select * from __ref('a')) select * from s group by all", 1, false},
        // Pipe operators reshape the rows, after the body or inside the CTE.
        {"with s as (select * from __ref('a')) select * from s |> where x = 1", 1, false},
        {"with s as (select * from __ref('a') |> where x = 1) select * from s", 1, false},
        {"with s as (from __ref('a') |> select *) select * from s", 1, false},
        // The body's relation is a plain table, not a call.
        {"with s as (select * from __ref('a')) select * from s()", 1, false},
        // The macro references are counted in the text as written: a call written with a
        // space is no reference there, although the CTE's rendered query holds one.
        {"with s as (select * from __ref ('a')) select * from s", 1, false},
        {"with s as (select * from __REF('A')) select * from s", 1, true},
    };
    for (const Case& c : cases) EXPECT_EQ(passthrough(c.sql, c.references), c.passthrough) << c.sql;
}

std::vector<std::string> codes_of(const Result<std::vector<facts::Fault>>& faults) {
    std::vector<std::string> codes;
    if (!faults.ok()) return {"error: " + faults.error()};
    for (const facts::Fault& fault : *faults) codes.push_back(fault.code);
    return codes;
}

TEST(ModelDriver, BlocksRunInTheirFixedOrderNotInCodeOrder) {
    facts::Model model = testing::model_with_sql("models/orders.sql", "select * from raw.a, b");
    model.name = "orders";
    const testing::Selection selection{"QVRTX002", "QVRTR401", "QVRTJ001", "QVRTL101", "QVRTR001", "QVRTX001"};
    EXPECT_EQ(codes_of(testing::check_model(model, selection)),
              (std::vector<std::string>{"QVRTL101", "QVRTR001", "QVRTR401", "QVRTJ001", "QVRTX001", "QVRTX002"}));
    // Equal faults are both kept.
    model.references = {{"ref", "bad", {}}, {"ref", "bad", {}}};
    EXPECT_EQ(codes_of(testing::check_model(model, testing::Selection{"QVRTR301"})),
              (std::vector<std::string>{"QVRTR301", "QVRTR301"}));
}

TEST(ModelDriver, EveryBuiltInCodeFindsItsRuleAtRunTime) {
    // The table is built when the engine compiles; here the codes come from run-time
    // texts, and near misses find nothing.
    for (std::size_t i = 0; i < kRules.size(); ++i) {
        const std::string code(kRules[i].code);
        EXPECT_EQ(rule_index(code), i) << code;
        std::string near = code;
        near.back() = near.back() == '9' ? '0' : static_cast<char>(near.back() + 1);
        if (std::none_of(kRules.begin(), kRules.end(), [&](const Rule& rule) { return rule.code == near; })) {
            EXPECT_EQ(rule_index(near), kRuleCount) << near;
        }
        EXPECT_EQ(rule_index(code + "X"), kRuleCount);
        EXPECT_EQ(rule_index(std::string_view(code).substr(0, 7)), kRuleCount);
    }
    // A selection table gives what the map gives, for every built-in code.
    const testing::Selection selection{"QVRTS000", "QVRTH002", "QVRTX201"};
    const SelectedRuleTable table(selection.map());
    for (std::size_t i = 0; i < kRules.size(); ++i) {
        EXPECT_EQ(table.present[i], selection.map().contains(kRules[i].code)) << kRules[i].code;
        EXPECT_EQ(table.entries[i], selected_rule(selection.map(), kRules[i].code)) << kRules[i].code;
    }
}

TEST(ModelDriver, CommentFaultsComeFirstAndAFailureDiscardsTheFaultsBuilt) {
    facts::Model model = testing::model_with_sql("models/orders.sql", "-- a stray comment\nselect 1 as one");
    model.name = "orders";
    const testing::Selection selection{"QVRTR401", "QVRTS000", "QVRTS201"};
    EXPECT_EQ(codes_of(testing::check_model(model, selection)), (std::vector<std::string>{"QVRTS000", "QVRTR401"}));
    // A select_star_allow pattern that does not compile fails the model once QVRTS201 runs,
    // after QVRTS000 has built its fault: only the message is returned.
    facts::EvaluateRequest request = facts::make_default_evaluate_request();
    request.config.select_star_allow = {config::SelectStarAllow{{"models/[x"}, "reason"}};
    const std::vector<std::string> failed = codes_of(testing::check_model(model, selection, request));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].rfind("error: error parsing glob 'models/[x': ", 0), 0u) << failed[0];
}

TEST(ModelDriver, CoverageRulesSkipPassthroughModels) {
    const testing::Selection selection{"QVRTX001", "QVRTX002"};
    struct Case {
        std::string sql;
        std::size_t references;
        std::vector<std::string> codes;
    };
    const Case cases[] = {
        {"with s as (select * from __ref('a')) select * from s", 1, {}},
        {"with s as (select * from __ref('a')) select * from s", 2, {"QVRTX001", "QVRTX002"}},
        {"with s as (select * from __ref('a')) select * from S", 1, {"QVRTX001", "QVRTX002"}},
        {"with s as (select * from __ref('a')) select * from s where x = 1", 1, {"QVRTX001", "QVRTX002"}},
    };
    for (const Case& c : cases) {
        facts::Model model = testing::model_with_sql("models/a.sql", c.sql);
        model.references.resize(c.references);
        EXPECT_EQ(codes_of(testing::check_model(model, selection)), c.codes) << c.sql;
    }
}

TEST(ModelDriver, ProjectWideBlocksOnlyWithTheFirstModel) {
    facts::EvaluateRequest request = facts::make_default_evaluate_request();
    facts::Declaration first;
    first.name = "status";
    facts::Declaration second = first;
    request.public_enums = {first, second};
    const facts::Model model = testing::model_with_sql("models/a.sql", "select 1");
    const testing::Selection selection{"QVRTH101", "QVRTH201", "QVRTX201"};
    EXPECT_EQ(codes_of(testing::check_model(model, selection, request, false)), std::vector<std::string>{});
    EXPECT_FALSE(codes_of(testing::check_model(model, selection, request, true)).empty());
    // Unusable SQL fails whatever is selected, before any block.
    const facts::Model broken = testing::model_with_sql("models/b.sql", "select 1; select 2");
    EXPECT_EQ(codes_of(testing::check_model(broken, selection, request, true)),
              std::vector<std::string>{"error: could not parse models/b.sql for vesk: expected one statement"});
}

// The byte offset of a parser position (columns count code points).
std::size_t offset_of(std::string_view text, sql::Pos pos) {
    std::size_t offset = 0;
    for (std::uint64_t line = 1; line < pos.line && offset < text.size(); ++offset)
        if (text[offset] == '\n') ++line;
    for (std::uint64_t column = 1; offset < text.size(); ++offset) {
        if ((static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) continue;
        if (column++ == pos.column) break;
    }
    return offset;
}

TEST(ModelDriver, WarehouseQueriesGoThroughEveryBlock) {
    // Every query of the SQL corpus, cut out of its file as written (comments included),
    // checked as a model with every per-model rule selected: no block may fail it.
    const testing::Selection every{"QVRTS000", "QVRTS001", "QVRTS002", "QVRTS101", "QVRTS201", "QVRTS202",
                                   "QVRTS301", "QVRTS302", "QVRTS401", "QVRTS501", "QVRTL001", "QVRTL101",
                                   "QVRTR001", "QVRTR002", "QVRTR201", "QVRTR301", "QVRTR401", "QVRTJ001",
                                   "QVRTJ101", "QVRTJ002", "QVRTN001", "QVRTN002", "QVRTN003", "QVRTH001",
                                   "QVRTH002", "QVRTX001", "QVRTX002", "QVRTH101", "QVRTH201", "QVRTX201"};
    facts::EvaluateRequest request = facts::make_default_evaluate_request();
    request.config.domains = {"sales"};
    request.config.approved_source_tokens = {"crm"};
    request.config.retired_source_tokens = {{"sf", "salesforce"}};
    const std::vector<std::filesystem::path> files = testing::corpus_files();
    std::size_t checked = 0;
    std::size_t with_faults = 0;
    for (const auto& file : files) {
        const std::string text = testing::read_text(file);
        auto tree = sql::parse(text);
        ASSERT_TRUE(tree.ok()) << file << ": " << tree.error();
        const auto statements = tree->statements();
        for (std::size_t i = 0; i < statements.size(); ++i) {
            if (!statements[i]->is_query()) continue;
            const std::size_t begin = offset_of(text, statements[i]->pos);
            const std::size_t end = i + 1 < statements.size() ? offset_of(text, statements[i + 1]->pos) : text.size();
            facts::Model model = testing::model_with_sql("models/sales/mart/x.sql", text.substr(begin, end - begin));
            model.name = "sales__mart__x__shopify";
            model.references = {{"ref", "sales__int_enriched__y", {}}, {"source", "sf", {}}};
            auto faults = testing::check_model(model, every, request);
            ASSERT_TRUE(faults.ok()) << file << " statement " << i << ": " << faults.error() << "\n" << model.query_sql;
            ++checked;
            if (!faults->empty()) ++with_faults;
        }
    }
    EXPECT_GT(checked, 100u);
    EXPECT_EQ(with_faults, checked);  // R401 at least: no model declares a contract
}

TEST(ProjectRules, AnEmptyRequestHasNoProjectFaults) {
    facts::EvaluateRequest request;
    EXPECT_TRUE(evaluate_project_rules({}, request).empty());
}

}  // namespace
}  // namespace vesk::rules
