// Nesting limits and flat chains: 50 levels of every nesting construct parse and 51
// fail with exactly "sql parser error: recursion limit exceeded"; long flat chains
// parse, render, walk and are freed at any length, on a small stack.

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>

#include "sql/tests/support.hpp"

namespace vesk::sql {
namespace {

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

struct Construct {
    const char* name;
    std::function<std::string(int)> build;  // SQL with n nested levels of the construct
};

const std::vector<Construct>& constructs() {
    static const std::vector<Construct> all = {
        {"parenthesised expression", [](int n) { return "select " + repeat("(", n) + "1" + repeat(")", n); }},
        {"scalar subquery", [](int n) { return "select " + repeat("(select ", n) + "1" + repeat(")", n); }},
        {"derived table", [](int n) { return "select * from " + repeat("(select * from ", n) + "t" + repeat(")", n); }},
        {"nested join", [](int n) { return "select * from " + repeat("(", n) + "t" + repeat(")", n); }},
        {"parenthesised query", [](int n) { return repeat("(", n) + "select 1" + repeat(")", n); }},
        {"CTE", [](int n) { return repeat("with a as (", n) + "select 1" + repeat(") select 1", n); }},
        {"function call", [](int n) { return "select " + repeat("f(", n) + "1" + repeat(")", n); }},
        {"CASE", [](int n) { return "select " + repeat("case when x then ", n) + "1" + repeat(" end", n); }},
        {"unary minus", [](int n) { return "select " + repeat("- ", n) + "1"; }},
        {"NOT", [](int n) { return "select " + repeat("not ", n) + "x"; }},
        {"EXISTS", [](int n) { return "select " + repeat("exists (select ", n) + "1" + repeat(")", n); }},
        {"IN list", [](int n) { return "select " + repeat("x in (", n) + "1" + repeat(")", n); }},
        {"array", [](int n) { return "select " + repeat("[", n) + "1" + repeat("]", n); }},
        {"CAST", [](int n) { return "select " + repeat("cast(", n) + "1" + repeat(" as int)", n); }},
        {"subscript", [](int n) { return "select " + repeat("a[", n) + "1" + repeat("]", n); }},
        {"type", [](int n) { return "select x::" + repeat("array<", n) + "int" + repeat(">", n); }},
        {"struct type", [](int n) { return "select cast(x as " + repeat("struct<a ", n - 1) + "int" + repeat(">", n - 1) + ")"; }},
        {"window", [](int n) {
             return "select " + repeat("f() over (partition by ", n) + "1" + repeat(")", n);
         }},
        {"tuple", [](int n) { return "select " + repeat("(1, ", n) + "1" + repeat(")", n); }},
        {"unary plus", [](int n) { return "select " + repeat("+ ", n) + "1"; }},
        {"absolute value", [](int n) {
             // "@" and its parentheses are one level each.
             return "select " + repeat("@(", n / 2) + (n % 2 ? "(1)" : "1") + repeat(")", n / 2);
         }},
        {"bitwise not", [](int n) { return "select " + repeat("~ ", n) + "1"; }},
        {"INTERVAL", [](int n) { return "select " + repeat("interval ", n) + "1"; }},
        {"TRY_CAST", [](int n) { return "select " + repeat("try_cast(", n) + "1" + repeat(" as int)", n); }},
        {"SAFE_CAST", [](int n) { return "select " + repeat("safe_cast(", n) + "1" + repeat(" as int64)", n); }},
        {"IN subquery", [](int n) { return "select " + repeat("x in (select ", n) + "1" + repeat(")", n); }},
        {"ANY", [](int n) { return "select " + repeat("x = any (", n) + "1" + repeat(")", n); }},
        {"FILTER", [](int n) { return "select " + repeat("count(*) filter (where ", n) + "true" + repeat(")", n); }},
        {"WITHIN GROUP", [](int n) { return "select " + repeat("f() within group (order by ", n) + "1" + repeat(")", n); }},
        {"ARRAY[...]", [](int n) { return "select " + repeat("array[", n) + "1" + repeat("]", n); }},
        {"STRUCT(...)", [](int n) { return "select " + repeat("struct(", n) + "1" + repeat(")", n); }},
        {"brace struct", [](int n) { return "select " + repeat("{'a': ", n) + "1" + repeat("}", n); }},
        {"MAP {...}", [](int n) { return "select " + repeat("map {1: ", n) + "1" + repeat("}", n); }},
        {"ROLLUP", [](int n) { return "select 1 group by " + repeat("rollup (", n) + "a" + repeat(")", n); }},
        {"CUBE", [](int n) { return "select 1 group by " + repeat("cube (", n) + "a" + repeat(")", n); }},
        {"GROUPING SETS", [](int n) { return "select 1 group by " + repeat("grouping sets (", n) + "a" + repeat(")", n); }},
        {"EXTRACT", [](int n) { return "select " + repeat("extract(year from ", n) + "d" + repeat(")", n); }},
        {"SUBSTRING FROM", [](int n) { return "select " + repeat("substring(", n) + "s" + repeat(" from 1)", n); }},
        {"POSITION IN", [](int n) { return "select " + repeat("position('a' in ", n) + "s" + repeat(")", n); }},
        {"TRIM FROM", [](int n) { return "select " + repeat("trim(both from ", n) + "s" + repeat(")", n); }},
        {"LATERAL derived table", [](int n) {
             return "select * from " + repeat("lateral (select * from ", n) + "t" + repeat(")", n);
         }},
        {"CONNECT_BY_ROOT", [](int n) { return "select " + repeat("connect_by_root ", n) + "x from t"; }},
        {"PRIOR", [](int n) { return "select x from t connect by " + repeat("prior ", n) + "x = y"; }},
        {"lambda in calls", [](int n) {
             // A call and its lambda are one level each: n / 2 pairs, and one more call when n is odd.
             return "select " + repeat("f(x -> ", n / 2) + (n % 2 ? "f(1)" : "1") + repeat(")", n / 2);
         }},
        {"UNNEST relation", [](int n) { return "select * from unnest(" + repeat("f(", n - 1) + "x" + repeat(")", n) + " u"; }},
        {"TABLE relation", [](int n) { return "select * from table(" + repeat("f(", n - 1) + "1" + repeat(")", n); }},
        {"VALUES row", [](int n) { return "values (" + repeat("(", n - 1) + "1" + repeat(")", n); }},
        {"TOP (...)", [](int n) { return "select top (" + repeat("(", n - 1) + "1" + repeat(")", n) + " a from t"; }},
        {"DISTINCT ON", [](int n) { return "select distinct on (" + repeat("(", n - 1) + "a" + repeat(")", n) + " a from t"; }},
        {"TABLESAMPLE", [](int n) { return "select * from t tablesample bernoulli (" + repeat("(", n - 1) + "1" + repeat(")", n); }},
        {"PIVOT values", [](int n) {
             return "select * from t pivot (sum(a) for b in (" + repeat("(", n - 2) + "1" + repeat(")", n - 2) + "))";
         }},
        {"MATCH_RECOGNIZE pattern groups", [](int n) {
             return "select * from t match_recognize (pattern (" + repeat("(", n - 2) + "a" + repeat(")", n - 2) +
                    ") define a as true)";
         }},
        {"MATCH_RECOGNIZE exclusions", [](int n) {
             return "select * from t match_recognize (pattern (" + repeat("{- ", n - 2) + "a" + repeat(" -}", n - 2) +
                    ") define a as true)";
         }},
        {"FROM-first subquery", [](int n) { return "select * from " + repeat("(from ", n) + "t" + repeat(")", n); }},
        {"parentheses in type parameters", [](int n) { return "select x::t(" + repeat("(", n) + "1" + repeat(")", n) + ")"; }},
        {"PIVOT statement source", [](int n) {
             return repeat("pivot (", n) + "t" + repeat(") on a using sum(b)", n);
         }},
        {"PIVOT statement IN list", [](int n) {
             return "pivot t on a in (" + repeat("(", n - 1) + "1" + repeat(")", n - 1) + ") using sum(b)";
         }},
        {"SQL/JSON DEFAULT", [](int n) {
             return "select " + repeat("json_value(x, 'p' default ", n) + "1" + repeat(" on empty)", n);
         }},
    };
    return all;
}

TEST(SqlLimits, FiftyLevelsOfEveryConstructParseAndFiftyOneFail) {
    for (const Construct& c : constructs()) {
        std::string ok = c.build(50);
        std::string deep = c.build(51);
        auto parsed = parse(ok);
        EXPECT_TRUE(parsed.ok()) << c.name << ": " << (parsed.ok() ? "" : parsed.error());
        if (parsed.ok()) {
            // Deep trees render and re-parse to the same tree.
            std::string rendered = render(*parsed->statements()[0]);
            auto again = parse(rendered);
            ASSERT_TRUE(again.ok()) << c.name << ": " << again.error();
            EXPECT_EQ(dump(*again->statements()[0]), dump(*parsed->statements()[0])) << c.name;
        }
        EXPECT_EQ(testing::parse_error(deep), "sql parser error: recursion limit exceeded") << c.name;
    }
}

std::string chain(std::string_view head, std::string_view sep, int n) {
    std::string out(head);
    for (int i = 0; i < n; ++i) {
        if (i) out += sep;
        out += 'a';
        out += std::to_string(i);
    }
    return out;
}

struct Chain {
    const char* name;
    std::string sql;
    std::size_t expressions;  // expressions the walker visits
};

std::vector<Chain> chains() {
    std::vector<Chain> out;
    out.push_back({"OR chain", chain("select ", " or ", 100000), 2 * 100000 - 1});
    out.push_back({"mixed AND/OR chain", chain("select ", " and ", 50000) + " or " + chain("", " and ", 50000),
                   2 * 100000 - 1});
    out.push_back({"arithmetic chain", chain("select ", " + ", 100000), 2 * 100000 - 1});
    out.push_back({"IN list", "select x in (" + chain("", ", ", 100000) + ")", 100000 + 2});
    std::string unions = "select 1";
    for (int i = 1; i < 100000; ++i) unions += " union all select 1";
    out.push_back({"100,000-branch UNION ALL", unions, 100000});
    out.push_back({"100,000-term string concatenation", chain("select ", " || ", 100000), 2 * 100000 - 1});
    out.push_back({"100,000 JSON arrows", "select x" + repeat(" -> 'k'", 100000), 2 * 100000 + 1});
    out.push_back({"100,000 comparisons", chain("select ", " = ", 100000), 2 * 100000 - 1});
    out.push_back({"100,000-item select list", chain("select ", ", ", 100000), 100000});
    out.push_back({"100,000-step JSON path", "select x" + repeat(":a", 100000), 2});
    out.push_back({"100,000-branch row pattern", "select * from t match_recognize (pattern (a" +
                                                   repeat(" | a", 99999) + ") define a as true)", 1});
    out.push_back({"join chain", "select * from t" + repeat(" join t on true", 10000), 10000});
    out.push_back({"100,000-array ARRAY JOIN", chain("select * from t array join ", ", ", 100000), 100000});
    out.push_back({"ARRAY JOIN chain", "select * from t" + repeat(" left array join a as b", 10000), 10000});
    out.push_back({"comma FROM list", "select * from t" + repeat(", t", 10000), 0});
    out.push_back({"cast chain", "select x" + repeat("::int", 20000), 20001});
    out.push_back({"IS NULL chain", "select x" + repeat(" is null", 20000), 20001});
    out.push_back({"subscript chain", "select x" + repeat("[1]", 20000), 40001});
    out.push_back({"factorial chain", "select x" + repeat("!", 20000), 20001});
    out.push_back({"IN value chain", chain("select ", " in ", 100000), 2 * 100000 - 1});
    // BigQuery's chained calls: each call's receiver is the call before it.
    out.push_back({"chained call chain", "select (x)" + repeat(".f(1)", 20000), 40002});
    out.push_back({"star after a long chain", "select (x)" + repeat(".f()", 20000) + ".*", 20002});
    out.push_back({"CASE with many branches", "select case" + repeat(" when a then b", 20000) + " end", 40001});
    out.push_back({"many statements", repeat("select 1;", 20000), 20000});
    std::string members = "select json_object('k0' value a0";
    for (int i = 1; i < 100000; ++i) members += ", 'k' value a" + std::to_string(i);
    out.push_back({"100,000 JSON_OBJECT members", members + ")", 3 * 100000 + 1});
    out.push_back({"UNPIVOT of 100,000 columns", chain("unpivot t on ", ", ", 100000) + " into name k value v", 100000});
    return out;
}

// Runs `body` on a thread with a small stack, so that recursion growing with the
// input would crash the test.
void on_small_stack(const std::function<void()>& body) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1024 * 1024);
    pthread_t thread;
    auto trampoline = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&body)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

TEST(SqlLimits, FlatChainsParseRenderWalkAndFreeOnASmallStack) {
    for (const Chain& c : chains()) {
        on_small_stack([&] {
            auto tree = parse(c.sql);
            ASSERT_TRUE(tree.ok()) << c.name << ": " << tree.error();
            std::size_t visited = 0;
            for (const Statement* s : tree->statements())
                walk_expressions(*s, [&](const Expr&) {
                    ++visited;
                    return true;
                });
            EXPECT_EQ(visited, c.expressions) << c.name;
            std::string rendered;
            for (const Statement* s : tree->statements()) {
                rendered += render(*s);
                rendered += ';';
            }
            auto again = parse(rendered);
            ASSERT_TRUE(again.ok()) << c.name << ": " << again.error();
            ASSERT_EQ(again->statements().size(), tree->statements().size()) << c.name;
            EXPECT_EQ(dump(*again->statements().back()), dump(*tree->statements().back())) << c.name;
        });
    }
}

TEST(SqlLimits, FiftyLevelsOfEveryConstructOnASmallStack) {
    on_small_stack([] {
        for (const Construct& c : constructs()) {
            const std::string sql = c.build(50);
            EXPECT_TRUE(parse(sql).ok()) << c.name;
            EXPECT_EQ(testing::parse_error(c.build(51)), "sql parser error: recursion limit exceeded") << c.name;
        }
    });
}

TEST(SqlLimits, ChainOfNestedChainsIsStillBounded) {
    // 50 levels, each holding a long chain: depth stays bounded by the nesting limit.
    std::string sql = "select " + repeat("(a or ", 50) + chain("", " or ", 2000) + repeat(")", 50);
    on_small_stack([&] {
        auto tree = parse(sql);
        ASSERT_TRUE(tree.ok()) << tree.error();
        EXPECT_FALSE(render(*tree->statements()[0]).empty());
    });
}

TEST(SqlLimits, LongStringLiteral) {
    std::string sql = "select '" + std::string(10 * 1024 * 1024, 'x') + "'";
    auto tree = parse(sql);
    ASSERT_TRUE(tree.ok());
    const Literal* literal = testing::body_select(tree->statements()[0]->query)->projection[0]->expr->as<Literal>();
    ASSERT_NE(literal, nullptr);
    EXPECT_EQ(literal->text.size(), 10u * 1024 * 1024 + 2);
}

}  // namespace
}  // namespace vesk::sql
