#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/rules/tests/support.hpp"

namespace vesk::rules {
namespace {

using testing::describe;

std::vector<std::string> faults_of(const std::string& sql, const testing::Selection& selection,
                                   const facts::EvaluateRequest& request = facts::make_default_evaluate_request()) {
    auto faults = testing::check_model(testing::model_with_sql("models/a.sql", sql), selection, request);
    if (!faults.ok()) return {"error: " + faults.error()};
    return describe(*faults);
}

std::string s000_at(int line) {
    return "QVRTS000 models/a.sql:" + std::to_string(line) + ":1 QVRTS000 message | QVRTS000 remediation";
}

struct CommentCase {
    const char* name;
    std::string sql;
    std::vector<int> fault_lines;
};

TEST(CommentPlacement, OneCommentUnderTheLineThatOpensACte) {
    const std::vector<CommentCase> cases = {
        {"under the opener", "with orders as (\n-- only paid orders\nselect * from __ref('a')\n) select * from orders", {}},
        {"a second comment line", "with orders as (\n-- only paid orders\n-- and more\nselect 1\n) select * from orders", {3}},
        {"under each opener",
         "with a as (\n-- c\nselect 1\n), b AS (\n/* d */\nselect 2\n) select * from b",
         {}},
        {"a blank line in between", "with a as (\n\n-- c\nselect 1) select * from a", {}},
        {"the first line", "-- header\nselect 1", {1}},
        {"a trailing comment", "select a -- note\nfrom t", {1}},
        {"comment characters in a string", "select '--'", {1}},
        {"block comment start in a string", "select 1,\n'/*' as x", {2}},
        {"a trailing comment on the opener", "with a as ( -- c\n-- d\nselect 1) select * from a", {1, 2}},
        {"a comment not under an opener", "select 1\n-- c\nfrom t", {2}},
        // Only the line that starts a comment counts; the closing line becomes the saved
        // line, so a comment under it has no place either.
        {"a block comment over two lines", "select 1\n/* a\nb */\n, 2", {2}},
        {"under the closing line of a block comment", "select 1\n/* a\nb */\n-- c\n, 2", {2, 4}},
        // The opener is judged on its text alone: "as" directly before "(" and a plain
        // word in front of it.
        {"any word ending in as", "select 'x as alias(\n-- c\n' as v", {}},
        {"no space before as", "select '\nordersas(\n-- c\n' as v", {}},
        {"a word that is not a plain name", "select 'x 1a as (\n-- c\n' as v", {2}},
        {"nothing in front of as", "select '\nas (\n-- c\n' as v", {3}},
        {"no as before the parenthesis", "select 'x is (\n-- c\n' as v", {2}},
        {"a multi-byte letter before the parenthesis", "select 'x a\xC5\xBF (\n-- c\n' as v", {2}},
        // Unicode white space is trimmed and separates words (inside string literals
        // here, where the SQL lexer lets it stand).
        {"ideographic space before a comment", "select '\nx as (\n\xE3\x80\x80-- c\n' as v", {}},
        {"no-break space after the opener", "select '\nx as (\xC2\xA0\n-- c\n' as v", {}},
        {"em space between words", "select '\nx\xE2\x80\x83" "a as (\n-- c\n' as v", {}},
        // A carriage return before a line feed is dropped; lines count every line feed.
        {"CRLF lines", "with a as (\r\n-- c\r\n-- d\r\nselect 1\r\n) select * from a\r\n", {3}},
        {"a lone comment marker", "select 1\n-\n--\n2", {3}},
    };
    const testing::Selection selection{"QVRTS000"};
    for (const CommentCase& c : cases) {
        std::vector<std::string> expected;
        for (int line : c.fault_lines) expected.push_back(s000_at(line));
        EXPECT_EQ(faults_of(c.sql, selection), expected) << c.name;
    }
}

TEST(CommentPlacement, QuietWhenNotSelected) {
    EXPECT_TRUE(faults_of("-- header\nselect 1", testing::Selection{"QVRTS501"}).empty());
}

std::string s501(const std::string& at, const std::string& quoted_name) {
    return "QVRTS501 models/a.sql:" + at + " CTE " + quoted_name + " has a meaningless name | QVRTS501 remediation";
}

// One CTE of the given (double-quoted) name.
std::string with_cte(const std::string& name) { return "with \"" + name + "\" as (select 1) select 1"; }

TEST(CteNames, GenericNamesAreFlagged) {
    const testing::Selection selection{"QVRTS501"};
    for (const char* name :
         {"tmp", "tmp2", "cte", "t", "t1", "ab", "x9", "q", "query3", "sub", "subquery", "step7", "s2", "final2",
          "finalfinal", "result", "results", "output", "data", "rows", "records", "stuff", "things", "working",
          "scratch", "misc", "tmp_table", "temp_table", "temp", "temp01", "tbl", "table", "table9"}) {
        EXPECT_EQ(faults_of(with_cte(name), selection),
                  std::vector<std::string>{s501("1:6", "\"" + std::string(name) + "\"")})
            << name;
    }
    // Upper-case letters are lowered before the tests, and the message shows the
    // lowered name.
    EXPECT_EQ(faults_of(with_cte("Results"), selection), std::vector<std::string>{s501("1:6", "\"results\"")});
    EXPECT_EQ(faults_of(with_cte("TMP3"), selection), std::vector<std::string>{s501("1:6", "\"tmp3\"")});
}

TEST(CteNames, DescriptiveAndExemptNamesPass) {
    const testing::Selection selection{"QVRTS501"};
    for (const char* name : {"final", "FINAL", "final_cte", "orders_base", "tmp_base", "abc", "steps", "tables", "t_1",
                             "cte_1", "orders", "a1b", "query_orders", "results_by_day", "x\xC3\xA9", "cte_", "t_"}) {
        EXPECT_TRUE(faults_of(with_cte(name), selection).empty()) << name;
    }
}

TEST(CteNames, EveryTopLevelCteAtItsName) {
    const testing::Selection selection{"QVRTS501"};
    EXPECT_EQ(faults_of("with orders as (select 1),\n  tmp as (select 1), \"T2\" as (select 1) select * from tmp",
                        selection),
              (std::vector<std::string>{s501("2:3", "\"tmp\""), s501("2:22", "\"t2\"")}));
    // Nested WITH clauses are not looked at, and no WITH gives nothing.
    EXPECT_TRUE(faults_of("with orders as (with tmp as (select 1) select * from tmp) select * from orders", selection)
                    .empty());
    EXPECT_TRUE(faults_of("select * from tmp", selection).empty());
}

TEST(CteNames, ConfiguredListsCompareBytes) {
    const testing::Selection selection{"QVRTS501"};
    facts::EvaluateRequest request = facts::make_default_evaluate_request();
    request.config.cte_name_denylist = {"orders", "Customers", "x\ty"};
    EXPECT_EQ(faults_of("with Orders as (select 1) select 1", selection, request),
              std::vector<std::string>{s501("1:6", "\"orders\"")});
    // An entry with capitals never matches the lowered name.
    EXPECT_TRUE(faults_of("with customers as (select 1) select 1", selection, request).empty());
    // The argument is quoted, with its escapes.
    EXPECT_EQ(faults_of("with \"X\tY\" as (select 1) select 1", selection, request),
              std::vector<std::string>{s501("1:6", "\"x\\ty\"")});

    request.config.cte_name_denylist = {"tmp", "orders_base"};
    request.config.cte_name_whitelist = {"tmp", "TMP2"};
    // The exemptions are tested first: a whitelisted or "_base" name is never flagged.
    EXPECT_TRUE(faults_of("with tmp as (select 1) select 1", selection, request).empty());
    EXPECT_TRUE(faults_of("with orders_base as (select 1) select 1", selection, request).empty());
    EXPECT_EQ(faults_of("with tmp2 as (select 1) select 1", selection, request),
              std::vector<std::string>{s501("1:6", "\"tmp2\"")});
}

}  // namespace
}  // namespace vesk::rules
