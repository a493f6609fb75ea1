#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/json/reader.hpp"
#include "src/rules/tests/support.hpp"

namespace vesk::rules {
namespace {

using testing::describe;
using Lines = std::vector<std::string>;

Lines faults_of(const facts::Model& model, const testing::Selection& selection,
                const facts::EvaluateRequest& request = facts::make_default_evaluate_request()) {
    auto faults = testing::check_model(model, selection, request);
    if (!faults.ok()) return {"error: " + faults.error()};
    return describe(*faults);
}

Lines faults_of(const std::string& sql, const testing::Selection& selection,
                const facts::EvaluateRequest& request = facts::make_default_evaluate_request()) {
    return faults_of(testing::model_with_sql("models/a.sql", sql), selection, request);
}

// A fault line with the stand-in catalogue message and remediation.
std::string fault(const std::string& code, const std::string& at) {
    return code + " models/a.sql:" + at + " " + code + " message | " + code + " remediation";
}
// A fault line with a message of the rule's own and the stand-in remediation.
std::string fault(const std::string& code, const std::string& at, const std::string& message) {
    return code + " models/a.sql:" + at + " " + message + " | " + code + " remediation";
}

struct Case {
    std::string sql;
    Lines faults;
};

void expect_cases(const char* code, const std::vector<Case>& cases) {
    const testing::Selection selection{code};
    for (const Case& c : cases) EXPECT_EQ(faults_of(c.sql, selection), c.faults) << c.sql;
}

const std::string kImport = "select * from __ref('a')";

TEST(CteOnlyBody, LogicOutsideTheCtesIsAFault) {
    const Lines one{fault("QVRTS001", "1:1")};
    expect_cases("QVRTS001", {
        {"select * from __ref('a')", one},
        {"with a as (" + kImport + ") select * from a where x > 0", one},
        {"with a as (" + kImport + ") select x, count(*) from a group by x", one},
        {"with a as (" + kImport + ") select x from a group by all", one},
        {"with a as (" + kImport + "), b as (" + kImport + ") select * from a join b using (id)", one},
        {"with a as (" + kImport + ") select * from a union all select * from a", one},
        {"with a as (" + kImport + ") (select * from a)", one},
        {"with a as (" + kImport + ") select * from a", {}},
        // HAVING, QUALIFY, the projection and comma-separated FROM items are not looked at.
        {"with a as (" + kImport + ") select x + 1 from a having x > 0 qualify y = 1", {}},
        {"with a as (" + kImport + "), b as (" + kImport + ") select * from a, b", {}},
    });
}

TEST(SingleTerminalSelect, ReadsTheFinalCteAndAddsNothing) {
    const Lines reads{fault("QVRTS002", "1:1", "terminal SELECT must read from the final top-level CTE")};
    const Lines logic{fault("QVRTS002", "1:1", "terminal SELECT contains logic outside the final CTE")};
    const std::string two = "with a as (" + kImport + "), b as (select * from a) ";
    expect_cases("QVRTS002", {
        {two + "select * from a", reads},
        {two + "select * from b", {}},
        {"with a as (" + kImport + ") select id, id + 1 as n from a", logic},
        {"with a as (" + kImport + ") select id, a.name as n from a", {}},
        // A star after an expression is a star, as t.* is.
        {"with a as (" + kImport + ") select f(a.payload).* from a", {}},
        {"with a as (" + kImport + ") select (a.payload).* from a", {}},
        {"with a as (" + kImport + ") select * from a where x", logic},
        {"with a as (" + kImport + ") select count(*) from a", logic},
        {"with a as (" + kImport + ") select * from a |> where x", logic},
        {"with a as (" + kImport + ") select * from a |> select id", logic},
        // The name must render exactly as the CTE is named: no quotes, no qualifier,
        // same case.
        {"with a as (" + kImport + ") select * from \"a\"", reads},
        {"with a as (" + kImport + ") select * from s.a", reads},
        {"with a as (" + kImport + ") select * from A", reads},
        {"with \"A\" as (" + kImport + ") select * from A", {}},
        {"with a as (" + kImport + ") select * from a()", reads},
        {"with a as (" + kImport + ") select * from a, a", reads},
        {"with a as (" + kImport + ") select * from a join a b on a.id = b.id", reads},
        {"with a as (" + kImport + ") select * from (select * from a) s", reads},
        {"with a as (" + kImport + ") select * from a union all select * from a", reads},
        {"select * from a", {}},
    });
}

TEST(DependencyImports, EveryCallInItsOwnImportCteBeforeTheLogic) {
    const Lines coverage{fault("QVRTS101", "1:1", "each __ref/__source must appear once in its own top-level import CTE")};
    expect_cases("QVRTS101", {
        {"with src as (select * from __ref('a')), final as (select * from src) select * from final", {}},
        {"with final as (select * from src), src as (select * from __ref('a')) select * from final",
         {fault("QVRTS101", "1:36", "import CTE \"src\" appears after logical CTEs")}},
        {"with src as (select * from __ref('a')) select * from __ref('b')", coverage},
        {"with a as (select * from __ref('x')), b as (select * from __ref('x')) select * from b", coverage},
        {"with src as (select * from __ref('a') join __ref('b') using (id)) select * from src",
         {fault("QVRTS101", "1:6", "import CTE \"src\" reads multiple dependencies"),
          fault("QVRTS101", "1:6", "import CTE \"src\" contains transformation logic"), coverage[0]}},
        {"with l as (select 1 as x), \"Src\" as (select id from __source('crm', 'accounts') where id > 0) select * from l",
         {fault("QVRTS101", "1:28", "import CTE \"Src\" appears after logical CTEs"),
          fault("QVRTS101", "1:28", "import CTE \"Src\" contains transformation logic")}},
        // The text's calls are compared with the rendered CTE queries: other spacing, a
        // call in a comment or a call outside the top-level CTEs break the coverage.
        {"with src as (select * from __ref( 'a' )) select * from src", coverage},
        {"with src as (select * from __source('crm','acct')) select * from src", coverage},
        {"-- __ref('a')\nwith src as (select * from __ref('a')) select * from src", coverage},
        {"with src as (select * from __ref('a')) select * from src where exists (select 1 from __ref('b'))", coverage},
        // An import CTE may select a star after an expression (BigQuery's f(x).*).
        {"with s as (select f(x).* from __ref('a')) select * from s", {}},
        {"with s as (select (x).* except (y) from __ref('a')) select * from s", {}},
        // Case does not matter: both sides are lowered.
        {"with src as (select * from __REF('Orders')) select * from src", {}},
        {"select 1", {}},
    });
}

TEST(SelectStar, OnlyInPassthroughImportCtesUnlessAllowed) {
    const std::string sql = "with a as (select * from __ref('x')), b as (select * from a) select * from b";
    // The model's own query is collected first, then the CTEs' queries.
    expect_cases("QVRTS201", {
        {sql, {fault("QVRTS201", "1:69"), fault("QVRTS201", "1:52")}},
        // Stars in FROM and expression subqueries are not visited.
        {"with a as (" + kImport + ") select id from (select * from a) s", {}},
        {"with a as (" + kImport + ") select id from a where exists (select * from a)", {}},
        // An import CTE that is not a passthrough select has no exemption.
        {"with a as (select * from __ref('x') join __ref('y') using (id)) select id, a.* from a",
         {fault("QVRTS201", "1:78"), fault("QVRTS201", "1:19")}},
        // Branches of a set operation are collected only when parenthesised.
        {"with a as (" + kImport + ") select * from a union all select * from a", {}},
        {"with a as (" + kImport + ") (select * from a) union all (select * from a)",
         {fault("QVRTS201", "1:46"), fault("QVRTS201", "1:74")}},
        // A star after an expression is a star like t.*: a passthrough import CTE of
        // one such star keeps its exemption, and one beside other items is logic.
        {"with a as (select payload[0].* from __ref('x')) select id, f(a).* except (b) from a",
         {fault("QVRTS201", "1:65")}},
        {"with a as (select payload[0].*, id from __ref('x')) select id from a", {fault("QVRTS201", "1:30")}},
        {"select 1", {}},
    });
}

// A select of one star after an expression (f(x).*, a[0].*, (x).*) is one reading
// for the import CTE rule, the select star rule's exemption and the passthrough flag
// that gates the coverage rules: all three take it as a select of t.* is taken.
TEST(StructStars, OneReadingForImportsStarsAndPassthrough) {
    const testing::Selection selection{"QVRTS101", "QVRTS201", "QVRTX001", "QVRTX002"};
    const auto faults_with_one_reference = [&](const std::string& sql) {
        facts::Model model = testing::model_with_sql("models/a.sql", sql);
        model.references = {facts::Reference{"ref", "a", std::nullopt}};
        Lines codes;
        // Each fault's code, path and position.
        for (const std::string& line : faults_of(model, selection))
            codes.push_back(line.substr(0, line.find(' ', line.find(':'))));
        return codes;
    };
    const Lines logic = {"QVRTS101 models/a.sql:1:6", "QVRTS201 models/a.sql:1:24", "QVRTX001 models/a.sql:1:1",
                         "QVRTX002 models/a.sql:1:1"};
    const struct {
        std::string sql;
        Lines faults;
    } cases[] = {
        {"with s as (select * from __ref('a')) select a from s", {}},
        {"with s as (select f(x).* from __ref('a')) select a from s", {}},
        {"with s as (select a[0].* from __ref('a')) select a from s", {}},
        {"with s as (select (x).* from __ref('a')) select a from s", {}},
        {"with s as (select f(x).* except (y) from __ref('a')) select a from s", {}},
        // Near misses: the star beside a column, and a filtered import, are logic.
        {"with s as (select f(x).*, y from __ref('a')) select a from s", logic},
        {"with s as (select f(x).* from __ref('a') where y) select a from s", logic},
    };
    for (const auto& c : cases) EXPECT_EQ(faults_with_one_reference(c.sql), c.faults) << c.sql;
}

TEST(SelectStar, AllowedModelsKeepOnlyALoneStar) {
    const testing::Selection selection{"QVRTS201"};
    facts::EvaluateRequest request = facts::make_default_evaluate_request();
    request.config.select_star_allow = {{{"other/*"}, "not this one"}, {{"x/?", "models/*"}, "marts pass columns"}};
    const std::string prefix = "with a as (select * from __ref('x')), b as (select * from a) ";
    EXPECT_EQ(faults_of(prefix + "select * from b", selection, request), Lines{});

    const std::string remediation =
        "SELECT *, a, b mixes a passthrough star with derived columns. The * exemption permits a lone SELECT * "
        "only. Move a and b into an earlier CTE so they are computed upstream, leaving the final select a pure "
        "SELECT *. If you need those columns in the output, drop the * exemption and enumerate every column "
        "explicitly.";
    ASSERT_EQ(remediation.size(), 314u);
    EXPECT_EQ(faults_of(prefix + "select *, y from b", selection, request),
              Lines{"QVRTS201 models/a.sql:1:69 QVRTS201 message | " + remediation});

    // "*" also matches "/"; matching is case-sensitive and covers the whole path.
    EXPECT_EQ(faults_of(testing::model_with_sql("models/sales/deep/a.sql", prefix + "select * from b"), selection,
                        request),
              Lines{});
    const Lines not_allowed{"QVRTS201 Models/a.sql:1:69 QVRTS201 message | QVRTS201 remediation",
                            "QVRTS201 Models/a.sql:1:52 QVRTS201 message | QVRTS201 remediation"};
    EXPECT_EQ(faults_of(testing::model_with_sql("Models/a.sql", prefix + "select * from b"), selection, request),
              not_allowed);
}

TEST(SelectStar, APatternThatDoesNotCompileFailsTheCheck) {
    facts::EvaluateRequest request = facts::make_default_evaluate_request();
    request.config.select_star_allow = {{{"models/*"}, "ok"}, {{"models/[x", "models/{a"}, "broken"}};
    const Lines failed{"error: error parsing glob 'models/[x': unclosed character class; missing ']'"};
    // Whatever the SQL, and even when an earlier pattern matches the model.
    EXPECT_EQ(faults_of("select 1", testing::Selection{"QVRTS201"}, request), failed);
    EXPECT_EQ(faults_of("select * from t", testing::Selection{"QVRTS000", "QVRTS201"}, request), failed);
    // The patterns are compiled only by this rule.
    EXPECT_EQ(faults_of("select 1", testing::Selection{"QVRTS000", "QVRTS202"}, request), Lines{});

    request.config.select_star_allow = {{{"models/{a"}, "broken"}};
    EXPECT_EQ(faults_of("select 1", testing::Selection{"QVRTS201"}, request),
              Lines{"error: error parsing glob 'models/{a': unclosed alternate group; missing '}' (maybe escape '{' "
                    "with '[{]'?)"});
}

TEST(SetOperationStars, PositionalSetOperationsWithStarBranches) {
    const Lines one{fault("QVRTS202", "1:1")};
    expect_cases("QVRTS202", {
        {"select * from a union all select id from b", one},
        {"select id from a except select b.* from b", one},
        {"select id from a union all select (s).* from b", one},
        {"select * from a union all by name select * from b", {}},
        {"select * from a union distinct by name select * from b", {}},
        {"select id from a union select id from b", {}},
        // A parenthesised set operation is reached from the model's query and again as a
        // collected query of its own: both faults are kept.
        {"(select * from a union select * from b)", {one[0], one[0]}},
        // Left-deep chains: the outer operation, then the one in its left branch.
        {"select * from a union select id from b union select id from c", {one[0], one[0]}},
        {"select id from a union select id from b union select * from c", one},
        // A parenthesised branch holds a star only through a plain SELECT among its
        // collected queries, not through a set operation inside it.
        {"(select id from a union select * from b) union select id from c", {one[0], one[0]}},
        {"(select * from b) union select id from c", one},
        {"with a as (select * from x union select id from y) select * from a", one},
        // Subqueries are not looked into.
        {"select id from (select * from a union select * from b) s", {}},
    });
}

TEST(SetOperationStars, LongChainsAreJudgedInOnePass) {
    std::string sql = "select * from t0";
    const int terms = 20000;
    for (int i = 1; i < terms; ++i) sql += " union all select * from t" + std::to_string(i);
    const testing::Selection selection{"QVRTS202"};
    auto faults = testing::check_model(testing::model_with_sql("models/a.sql", sql), selection);
    ASSERT_TRUE(faults.ok()) << faults.error();
    EXPECT_EQ(faults->size(), static_cast<std::size_t>(terms - 1));
}

TEST(NestedAndRecursiveCtes, OnlyTheModelsOwnWith) {
    expect_cases("QVRTS301", {
        {"with a as (with b as (select 1) select * from b) select * from a", {fault("QVRTS301", "1:1")}},
        {"with a as (select 1), c as (with b as (select 1) select * from b) select * from a", {fault("QVRTS301", "1:1")}},
        {"(with b as (select 1) select * from b)", {fault("QVRTS301", "1:1")}},
        {"select * from (with b as (select 1) select * from b) s", {}},
        {"with a as (select 1) select * from a where exists (with b as (select 1) select * from b)", {}},
        {"with a as (select 1) select * from a", {}},
        {"select 1", {}},
    });
    expect_cases("QVRTS302", {
        {"with recursive r as (select 1) select * from r", {fault("QVRTS302", "1:1")}},
        {"with r as (select 1) select * from r", {}},
        {"with a as (with recursive r as (select 1) select * from r) select * from a", {}},
    });
}

TEST(ViewMarker, NameAndMaterializationAgree) {
    struct ViewCase {
        std::string name;
        std::optional<std::string> materialized;  // a JSON text
        bool fault;
    };
    const std::vector<ViewCase> cases = {
        {"sales__stg_v__orders", std::nullopt, true},
        {"sales__stg__orders", "\"view\"", true},
        {"sales__mart_v__x", "\"view\"", false},
        {"sales__int_v__orders__crm", "\"view\"", false},
        {"sales__stg__orders", std::nullopt, false},
        {"sales__stg__orders", "\"table\"", false},
        {"sales__stg_v__orders", "\"View\"", true},
        {"sales__stg_v__orders", "[\"view\"]", true},
        {"sales__stg_v__orders", "null", true},
        // A name outside the grammar is left alone.
        {"orders", "\"view\"", false},
        {"Sales__stg_v__orders", std::nullopt, false},
    };
    const testing::Selection selection{"QVRTS401"};
    for (const ViewCase& c : cases) {
        facts::Model model = testing::model_with_sql("models/a.sql", "select 1");
        model.name = c.name;
        if (c.materialized) {
            auto value = json::parse_value(*c.materialized);
            ASSERT_TRUE(value.ok()) << value.error();
            model.config.emplace("materialized", std::move(value).value());
        }
        model.config.emplace("other", json::Value());
        EXPECT_EQ(faults_of(model, selection), c.fault ? Lines{fault("QVRTS401", "1:1")} : Lines{})
            << c.name << " " << c.materialized.value_or("-");
    }
}

TEST(StructureRules, FaultsInBlockOrder) {
    const testing::Selection selection{"QVRTS501", "QVRTS401", "QVRTS302", "QVRTS301", "QVRTS202",
                                       "QVRTS201", "QVRTS101", "QVRTS002", "QVRTS001", "QVRTS000"};
    facts::Model model = testing::model_with_sql(
        "models/a.sql",
        "-- header\nwith recursive tmp as (with x as (select 1) select * from x)\nselect * from __ref('a') union "
        "select * from tmp");
    model.name = "sales__stg_v__orders";
    EXPECT_EQ(faults_of(model, selection),
              (Lines{fault("QVRTS000", "1:1"), fault("QVRTS001", "1:1"),
                     fault("QVRTS002", "1:1", "terminal SELECT must read from the final top-level CTE"),
                     fault("QVRTS101", "1:1", "each __ref/__source must appear once in its own top-level import CTE"),
                     fault("QVRTS201", "2:52"), fault("QVRTS202", "1:1"), fault("QVRTS301", "1:1"), fault("QVRTS302", "1:1"),
                     fault("QVRTS401", "1:1"), fault("QVRTS501", "2:16", "CTE \"tmp\" has a meaningless name")}));
}

}  // namespace
}  // namespace vesk::rules
