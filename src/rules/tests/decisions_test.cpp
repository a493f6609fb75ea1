#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sql/parser.hpp"
#include "src/rules/analysis/select_analysis.hpp"
#include "src/rules/analysis/substring_search.hpp"
#include "src/rules/tests/comparison_views.hpp"
#include "src/rules/tests/support.hpp"

namespace vesk::rules {
namespace {

using testing::direct_column_reference;
using testing::identifiers;
using testing::string_literal_text;
using testing::wrapped_column_references;

using Lines = std::vector<std::string>;

// A source import and an intermediate import, ahead of every statement below.
constexpr const char* kImports =
    "with src as (select * from __source('crm', 'accounts')),\n"
    "mid as (select * from __ref('sales__int__orders'))\n";

struct Case {
    std::string sql;                     // the compiled SQL (query_sql)
    std::optional<std::string> authored; // authored_sql; the compiled SQL when absent
    Lines expected;                      // "CODE line:column"
};

Lines decision_faults(const Case& c) {
    facts::Model model = testing::model_with_sql("models/m.sql", c.sql);
    if (c.authored) model.authored_sql = *c.authored;
    model.enum_columns = {"status", "tier"};
    const testing::Selection selection{"QVRTH001", "QVRTH002"};
    auto faults = testing::check_model(model, selection);
    EXPECT_TRUE(faults.ok()) << faults.error();
    Lines out;
    if (!faults.ok()) return out;
    for (const facts::Fault& fault : *faults)
        out.push_back(fault.code + " " + std::to_string(fault.line) + ":" + std::to_string(fault.column));
    return out;
}

void expect_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(decision_faults(c), c.expected) << c.sql << "\nauthored: " << c.authored.value_or("(same)");
}

TEST(EnumDecisions, WrittenMembers) {
    expect_cases({
        {"select * from t where status = 'active'", {}, {"QVRTH001 1:23"}},
        // The member came from a declaration: its quoted text is not in the authored SQL.
        {"select * from t where status = 'active'", "select * from t where status = @enum(\"status\").ACTIVE", {}},
        {"select * from t where status = 'active'", "select * from t where status = active", {}},
        {"select * from t where t.status = 'active'", {}, {"QVRTH001 1:23"}},
        {"select * from t where 'active' = status", {}, {"QVRTH001 1:23"}},
        {"select * from t where status <> E'x' and tier >= 'gold'", {}, {"QVRTH001 1:23", "QVRTH001 1:42"}},
        // No enum column named: no fault, whatever the literal.
        {"select * from t where other_col = 'active'", {}, {}},
        {"select * from t where Status = 'active'", {}, {}},
        // A double-quoted name is a column, not a member.
        {"select * from t where status = \"active\"", {}, {}},
        // Not comparisons.
        {"select * from t where status is distinct from 'a' or status like 'a%' or status in ('a')"
         " or status between 'a' and 'b' or status <=> 'a'",
         {},
         {}},
        {"select * from a join b on b.status = 'x'", {}, {"QVRTH001 1:27"}},
    });
}

TEST(EnumDecisions, NormalizedOperandsOnlyStraightFromASource) {
    const std::string imports = kImports;
    const std::string absent = "no literal here";  // authored SQL without 'x'
    expect_cases({
        {imports + "select * from mid where lower(status) = 'x'", absent, {"QVRTH001 3:25"}},
        {imports + "select * from src where lower(status) = 'x'", absent, {}},
        {imports + "select * from src where lower(src.status) = 'x'", absent, {}},
        {imports + "select * from src where lower(SRC.status) = 'x'", absent, {}},
        {imports + "select * from src s where lower(s.status) = 'x'", absent, {}},
        {imports + "select * from src s where lower(src.status) = 'x'", absent, {"QVRTH001 3:27"}},
        {imports + "select * from __source('crm', 'x') where lower(status) = 'x'", absent, {}},
        {imports + "select * from mid m join src on m.k = src.k where lower(src.status) = 'x'", absent, {}},
        {imports + "select * from mid m join src on m.k = src.k where lower(m.status) = 'x'", absent,
         {"QVRTH001 3:51"}},
        {imports + "select * from mid m join src on m.k = src.k where lower(status) = 'x'", absent,
         {"QVRTH001 3:51"}},
        {imports + "select * from src, mid where lower(status) = 'x'", absent, {"QVRTH001 3:30"}},
        // An import of one star after an expression passes its source through too.
        {"with src as (select (r).* from __source('crm', 'accounts'))\nselect * from src where lower(status) = 'x'",
         absent, {}},
        {"with src as (select (r).*, k from __source('crm', 'accounts'))\nselect * from src where lower(status) = 'x'",
         absent, {"QVRTH001 2:25"}},
        // Without any source relation every qualifier counts.
        {"select * from t where lower(t.status) = 'x'", absent, {"QVRTH001 1:23"}},
        // A wrapped column that is no enum column does not count.
        {"select * from t where status = lower(other)", absent, {}},
        // A literal inside an operand counts wherever it is read.
        {imports + "select * from src where status = lower('ACTIVE')", absent, {"QVRTH001 3:25"}},
        {imports + "select * from src where status = ('a')", absent, {}},
        // t.status is a plain column reference; only a written member could count.
        {"select * from t where t.status = 'a'", absent, {}},
        // A subquery's comparisons are judged with the outer SELECT's source relations.
        {imports + "select * from src where exists (select 1 from mid where lower(status) = 'x')", absent, {}},
        {imports + "select * from mid where exists (select 1 from src where lower(status) = 'x')", absent,
         {"QVRTH001 3:57"}},
    });
}

TEST(NumericDecisions, WrittenNumbers) {
    expect_cases({
        {"select * from t where amount > 100", {}, {"QVRTH002 1:23"}},
        {"select * from t where amount > 100", "select * from t where amount > @const(\"min_amount\")", {}},
        // A plain substring search: inside a longer number or a name counts too.
        {"select * from t where amount > 100", "x = 1000", {"QVRTH002 1:23"}},
        {"select * from t where amount > 100", "col_100_b", {"QVRTH002 1:23"}},
        {"select * from t where amount > -1 and flag = 0 and n <> 1", {}, {}},
        {"select * from t where amount > -2", "-2", {"QVRTH002 1:23"}},
        {"select * from t where amount > -2", "2", {"QVRTH002 1:23"}},
        {"select * from t where amount > -2", "none", {}},
        // Only 0, 1 and -1 as written are skipped.
        {"select * from t where a > 1.0 or b > 01 or c > -0", "1.0 01 -0", {"QVRTH002 1:23", "QVRTH002 1:34",
                                                                           "QVRTH002 1:44"}},
        {"select * from t where a = 1e3", {}, {"QVRTH002 1:23"}},
        // A bare comparison in the projection is not examined; one in a CASE condition is.
        {"select amount > 100 as big from t", {}, {}},
        {"select case when amount > 100 then 1 end as big from t", {}, {"QVRTH002 1:18"}},
        {"select case when amount > 1 then 100 end as big from t", {}, {}},
        // Star items are skipped, bare or qualified, also a star after an expression.
        {"select (case when amount > 100 then s end).* from t", {}, {}},
        {"select f(case when amount > 100 then s end).* except (a), t.* from t", {}, {}},
        // A CASE in an outer CASE's condition is met twice, at the same position.
        {"select case when (case when amount > 100 then 1 end) = 1 then 0 end from t",
         {},
         {"QVRTH002 1:18", "QVRTH002 1:29", "QVRTH002 1:29"}},
        // HAVING and QUALIFY, after WHERE; ON first.
        {"select * from a join b on a.n > 7 where a.m > 8 group by k having count(*) > 9 qualify r > 10",
         {},
         {"QVRTH002 1:27", "QVRTH002 1:41", "QVRTH002 1:67", "QVRTH002 1:88"}},
        // Not examined: GROUP BY, ORDER BY, LIMIT.
        {"select k from t group by k > 5 order by k > 6 limit 7", {}, {}},
    });
}

TEST(Decisions, InterleavedComparisonByComparison) {
    expect_cases({
        {"select * from t where status = 'a' and amount > 5 and status <> 'b'",
         {},
         {"QVRTH001 1:23", "QVRTH002 1:40", "QVRTH001 1:55"}},
        {"select * from t where status = 'a' || 42", {}, {"QVRTH001 1:23", "QVRTH002 1:23"}},
        // CTE bodies after the final SELECT.
        {"with c as (select * from t where amount > 50) select * from c where status = 'x'",
         {},
         {"QVRTH001 1:69", "QVRTH002 1:34"}},
    });
}

TEST(Decisions, OnlySelectedCodes) {
    facts::Model model = testing::model_with_sql("models/m.sql", "select * from t where status = 'a' || 42");
    model.enum_columns = {"status"};
    const testing::Selection h002{"QVRTH002"};
    auto faults = testing::check_model(model, h002);
    ASSERT_TRUE(faults.ok());
    EXPECT_EQ(testing::describe(*faults), Lines{"QVRTH002 models/m.sql:1:23 QVRTH002 message | QVRTH002 remediation"});
}

TEST(Decisions, LongChainsStayLinear) {
    // 100,000 comparisons nested in one chain: each holds every number before it, but
    // each number is judged once.
    std::string sql = "select * from t where status = 'a'";
    for (int i = 0; i < 100000; ++i) sql += " = 7";
    facts::Model model = testing::model_with_sql("models/m.sql", sql);
    model.enum_columns = {"status"};
    const testing::Selection selection{"QVRTH001", "QVRTH002"};
    auto faults = testing::check_model(model, selection);
    ASSERT_TRUE(faults.ok());
    // The innermost comparison (status = 'a') gives QVRTH001 only; every other both.
    ASSERT_EQ(faults->size(), 200001u);
    EXPECT_EQ(testing::describe(faults->back()), "QVRTH001 models/m.sql:1:23 QVRTH001 message | QVRTH001 remediation");
}

// The decision rules read comparison by comparison, straight from each fact's sets and
// lists: what the block's running counts over the shared record must agree with.
Lines direct_decisions(const sql::Query& query, const facts::Model& model) {
    const auto& enums = model.enum_columns;
    const auto is_enum = [&](const std::string& name) { return std::find(enums.begin(), enums.end(), name) != enums.end(); };
    const auto written = [&](const std::string& text) { return model.authored_sql.find(text) != std::string::npos; };
    Lines out;
    for (const SelectAnalysis& select : analyse_selects(query)) {
        for (const ComparisonFact& fact : select.comparisons) {
            const std::string at = " " + std::to_string(fact.position->line) + ":" + std::to_string(fact.position->column);
            const auto names = identifiers(select.texts, fact);
            const auto strings = string_literals(select.texts, fact);
            const auto wrapped = wrapped_column_references(select.texts, fact);
            const bool enum_comparison = std::any_of(names.begin(), names.end(), is_enum);
            const bool member = std::any_of(strings.begin(), strings.end(), written);
            const bool unnormalized = std::any_of(wrapped.begin(), wrapped.end(), [&](const ColumnReference& r) {
                if (!is_enum(r.column)) return false;
                return r.qualifier ? !select.source_relations.contains(*r.qualifier) : !select.single_source_relation;
            });
            if (enum_comparison && (member || unnormalized || fact.literal_inside_operand)) out.push_back("QVRTH001" + at);
            for (const std::string& number : numeric_literals(select.texts, fact)) {
                if (number == "0" || number == "1" || number == "-1") continue;
                if (written(number)) {
                    out.push_back("QVRTH002" + at);
                    break;
                }
            }
        }
    }
    return out;
}

TEST(Decisions, AgreeWithADirectReadingOverTheCorpus) {
    const std::vector<std::filesystem::path> files = testing::corpus_files();
    ASSERT_GT(files.size(), 100u);
    const testing::Selection selection{"QVRTH001", "QVRTH002"};
    std::size_t compared = 0;
    for (const auto& file : files) {
        const std::string sql = testing::read_text(file);  // the tree holds views into it
        auto parsed = sql::parse(sql);
        ASSERT_TRUE(parsed.ok()) << file;
        const sql::SyntaxTree tree = std::move(parsed).value();
        if (tree.statements().size() != 1 || !tree.statements()[0]->is_query()) continue;
        facts::Model model = testing::model_with_sql("models/m.sql", sql);
        const std::vector<std::string> few = {"status", "event_name", "event_type", "movement", "outcome"};
        // A longer list is hashed rather than searched: the same names among others,
        // some repeated, and one empty.
        const std::vector<std::string> many = [&] {
            std::vector<std::string> names = {"", "status"};
            for (int i = 0; i < 40; ++i) names.push_back("enum_" + std::to_string(i));
            names.insert(names.end(), few.begin(), few.end());
            names.insert(names.end(), {"status", "outcome", "Status"});
            return names;
        }();
        // The whole text, then only its first half, as the authored SQL.
        for (const auto& [enums, kept] : {std::pair{&few, sql.size()}, std::pair{&few, sql.size() / 2},
                                          std::pair{&many, sql.size()}}) {
            model.enum_columns = *enums;
            model.authored_sql = sql.substr(0, kept);
            auto faults = testing::check_model(model, selection);
            ASSERT_TRUE(faults.ok()) << file << ": " << faults.error();
            Lines found;
            for (const facts::Fault& fault : *faults)
                found.push_back(fault.code + " " + std::to_string(fault.line) + ":" + std::to_string(fault.column));
            EXPECT_EQ(found, direct_decisions(*tree.statements()[0]->query, model)) << file;
            compared += found.size();
        }
    }
    EXPECT_GT(compared, 100u);
}

TEST(FindSubstrings, ManyNeedlesInOnePass) {
    // More needles than are searched one by one, so the automaton answers; the same
    // needles one by one must agree.
    const std::string haystack = "where amount > 1250 and code = 'abcab' and x >= -42 and name = 'ushers'";
    std::vector<std::string_view> needles = {"1250", "125", "250", "2500", "'abcab'", "bcab", "cabx", "-42", "42",
                                             "-4", "--42", "she", "hers", "his", "ushers'", "", "w", "'", "zz",
                                             "e and", "and x", "=", "1250 and code", "amount > 12"};
    std::vector<bool> expected;
    for (std::string_view needle : needles) expected.push_back(haystack.find(needle) != std::string::npos);
    EXPECT_EQ(find_substrings(haystack, needles), expected);
    needles.resize(4);
    EXPECT_EQ(find_substrings(haystack, needles), (std::vector<bool>{true, true, true, false}));
    EXPECT_TRUE(find_substrings(haystack, {}).empty());
}

TEST(FindSubstrings, AgreesWithOneByOneSearchOnATwoLetterAlphabet) {
    // Short texts over "ab" overlap in every way the failure links must handle.
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (int round = 0; round < 50; ++round) {
        std::string haystack;
        for (std::uint32_t i = 0, n = 5 + next() % 40; i < n; ++i) haystack += "ab"[next() % 2];
        std::vector<std::string> owned;
        for (int k = 0; k < 40; ++k) {
            std::string needle;
            for (std::uint32_t i = 0, n = 1 + next() % 7; i < n; ++i) needle += "ab"[next() % 2];
            owned.push_back(needle);
        }
        const std::vector<std::string_view> needles(owned.begin(), owned.end());
        std::vector<bool> expected;
        for (std::string_view needle : needles) expected.push_back(haystack.find(needle) != std::string::npos);
        EXPECT_EQ(find_substrings(haystack, needles), expected) << haystack;
    }
}

}  // namespace
}  // namespace vesk::rules
