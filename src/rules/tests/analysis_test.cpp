// The shared views of a model's SQL: macro references, query collection, simple and
// passthrough selects, CTE summaries and source relations.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "sql/parser.hpp"
#include "sql/render.hpp"
#include "src/rules/analysis/queries.hpp"
#include "src/rules/analysis/text.hpp"
#include "src/rules/tests/support.hpp"

namespace vesk::rules {
namespace {

// A parsed query together with the text its tree views.
struct Parsed {
    std::unique_ptr<std::string> text;
    sql::SyntaxTree tree;
    const sql::Query* query = nullptr;

    const sql::Select& select() const { return *query->body->as<sql::Select>(); }
};

Parsed parse_query(std::string_view sql) {
    Parsed parsed;
    parsed.text = std::make_unique<std::string>(sql);
    auto tree = sql::parse(*parsed.text);
    EXPECT_TRUE(tree.ok()) << sql << ": " << (tree.ok() ? "" : tree.error());
    if (!tree.ok()) return parsed;
    parsed.tree = std::move(tree).value();
    EXPECT_EQ(parsed.tree.statements().size(), 1u) << sql;
    parsed.query = parsed.tree.statements()[0]->query;
    EXPECT_NE(parsed.query, nullptr) << sql;
    return parsed;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& text : texts) {
        if (!out.empty()) out += " | ";
        out += text;
    }
    return out;
}

TEST(MacroReferences, ByteScanOfTheLoweredText) {
    struct Case {
        std::string_view sql;
        std::vector<std::string> references;
    };
    const Case cases[] = {
        {"select * from __REF('Orders') o join __source('crm','acct') a on o.id = a.id",
         {"__ref('orders')", "__source('crm','acct')"}},
        {"select 1", {}},
        // Whitespace between the name and "(" is no call.
        {"select * from __ref ('a')", {}},
        {"select * from __source\n('a')", {}},
        // Nothing checks what stands before the name.
        {"x__ref('a')", {"__ref('a')"}},
        // The call runs to the first ")", and an unclosed call to the end.
        {"__ref(f(a)) b", {"__ref(f(a)"}},
        {"__ref('a') __ref('a'", {"__ref('a')", "__ref('a'"}},
        {"__source(", {"__source("}},
        // A name at the very end, or not followed by "(", is skipped.
        {"__ref", {}},
        {"__refs('a') __ref('b')", {"__ref('b')"}},
        // Calls inside comments and strings count: the scan does not read SQL.
        {"-- __ref('c')\nselect '__source(x)'", {"__ref('c')", "__source(x)"}},
        // The earlier of the two names wins, whichever comes first in the text.
        {"__source('s') __ref('r') __source('t')", {"__source('s')", "__ref('r')", "__source('t')"}},
        // Only ASCII letters are lowered.
        {"__Ref('ÄB')", {"__ref('Äb')"}},
        // A ")" before the call does not close it.
        {") __ref('a') )", {"__ref('a')"}},
        // The scan moves past a ")" that ends a call, so a nested name inside is not found again.
        {"__ref(__ref('x'))", {"__ref(__ref('x')"}},
    };
    for (const Case& c : cases) EXPECT_EQ(extract_macro_references(c.sql), c.references) << c.sql;
}

TEST(MacroReferences, ManyNamesWithoutCallsScanInOnePass) {
    // A text full of names that are not calls, with the other name only at the end.
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "__ref ";
    text += "__source('z')";
    EXPECT_EQ(extract_macro_references(text), std::vector<std::string>{"__source('z')"});
}

// The references read the plain way: the whole text lowered, then each name found
// with a plain search. The scan, which makes no lowered copy, must agree with it on
// every text.
std::vector<std::string> references_of_lowered_text(std::string_view sql) {
    std::string text(sql);
    for (char& c : text) c = ascii_lower(c);
    std::vector<std::string> references;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t ref = text.find("__ref", pos);
        const std::size_t source = text.find("__source", pos);
        const std::size_t start = ref < source ? ref : source;
        if (start == std::string::npos) break;
        pos = start + (start == source ? 8 : 5);
        if (pos >= text.size() || text[pos] != '(') continue;
        const std::size_t close = text.find(')', start);
        if (close == std::string::npos) {
            references.push_back(text.substr(start));
            break;
        }
        references.push_back(text.substr(start, close + 1 - start));
        pos = close + 1;
    }
    return references;
}

TEST(MacroReferences, AgreeWithSearchingTheLoweredText) {
    std::size_t texts = 0;
    for (const std::filesystem::path& file : testing::corpus_files()) {
        const std::string text = testing::read_text(file);
        EXPECT_EQ(extract_macro_references(text), references_of_lowered_text(text)) << file;
        ++texts;
    }
    EXPECT_GT(texts, 100u);
    // Short texts from the letters of the names, so that names overlap, run into each
    // other, stop at every length, and sit on both sides of each 16-byte block edge.
    const std::string_view letters = "__rRefFsSoOuUcCeE()( x";
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 40000; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const std::size_t length = (state >> 33) % 48;
        std::string text;
        for (std::size_t k = 0; k < length; ++k) {
            state = state * 6364136223846793005u + 1442695040888963407u;
            const std::size_t pick = (state >> 33) % (letters.size() + 4);
            // Whole names now and then, in mixed case.
            if (pick == letters.size()) text += "__ref(";
            else if (pick == letters.size() + 1) text += "__SoUrCe(";
            else if (pick == letters.size() + 2) text += "__source";
            else if (pick == letters.size() + 3) text += "___REF";
            else text += letters[pick];
        }
        ASSERT_EQ(extract_macro_references(text), references_of_lowered_text(text)) << text;
    }
}

std::string hex_bytes(std::string_view text) {
    std::string out;
    char byte[4];
    for (char c : text) {
        std::snprintf(byte, sizeof byte, "%02X ", static_cast<unsigned char>(c));
        out += byte;
    }
    return out;
}

TEST(TrimWhiteSpace, AgreesWithTheUnicodeTrim) {
    // Every sequence of up to four pieces: ASCII white space and letters, non-ASCII
    // white space (U+0085, U+00A0, U+3000, U+2028), other characters, ill-formed bytes.
    const std::string_view pieces[] = {" ", "\t", "\r", "\n", "\v\f", "a", "-",  "\xC2\x85", "\xC2\xA0",
                                       "\xE3\x80\x80", "\xE2\x80\xA8", "\xC3\xA9", "\x80", "\xC2", "\xE3\x80", "\x1F"};
    const std::size_t count = std::size(pieces);
    std::size_t compared = 0;
    for (std::size_t length = 0; length <= 4; ++length) {
        std::size_t combinations = 1;
        for (std::size_t i = 0; i < length; ++i) combinations *= count;
        for (std::size_t n = 0; n < combinations; ++n) {
            std::string text;
            for (std::size_t i = 0, rest = n; i < length; ++i, rest /= count) text += pieces[rest % count];
            const std::string_view fast = trim_white_space(text);
            const std::string_view decoded = unicode::trim_white_space(text);
            ASSERT_EQ(fast.data() - text.data(), decoded.data() - text.data()) << hex_bytes(text);
            ASSERT_EQ(fast.size(), decoded.size()) << hex_bytes(text);
            ++compared;
        }
    }
    EXPECT_GT(compared, 60000u);
}

TEST(MacroFunctionName, OnlyUnqualifiedUnquotedCalls) {
    struct Case {
        std::string_view sql;
        std::optional<std::string_view> name;
    };
    const Case cases[] = {
        {"select * from __ref('a')", "__ref"},
        {"select * from __REF('a')", "__ref"},
        {"select * from __Source('crm', 'accounts')", "__source"},
        {"select * from __ref", std::nullopt},          // no argument list
        {"select * from x.__ref('a')", std::nullopt},   // qualified
        {"select * from \"__ref\"('a')", std::nullopt},  // quoted
        {"select * from other('a')", std::nullopt},
        {"select * from (select 1) s", std::nullopt},   // a derived table
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse_query(c.sql);
        ASSERT_NE(parsed.query, nullptr);
        EXPECT_EQ(macro_function_name(*parsed.select().from[0]->relation), c.name) << c.sql;
    }
}

TEST(SimpleSelect, ProjectionAndClauses) {
    struct Case {
        std::string_view sql;
        bool simple;
    };
    const Case cases[] = {
        {"select * from t", true},
        {"select t.* from t", true},
        {"select a, t.b as c from t", true},
        {"select distinct a from t", true},
        {"select top 5 a from t", true},
        {"select * exclude (x) from t", true},
        {"select a from t order by a", true},  // the query's ORDER BY is not the select's
        {"select a, b from t1, t2", true},     // two FROM items, no join
        {"select *, a from t", false},
        {"select *, * from t", false},
        {"select count(*) from t", false},
        {"select a + 1 as b from t", false},
        {"select 1 from t", false},
        {"select a from t where b", false},
        {"select a from t group by a", false},
        {"select a from t group by all", false},
        {"select a from t having a > 1", false},
        {"select a from t qualify a > 1", false},
        {"select a from t join u on t.id = u.id", false},
        {"select a from t, u cross join v", false},
        {"select o.a from t x, x.orders o", false},  // iterates over a value of t
        {"select v from t, unpivot t.attrs as v", false},
        {"from t", false},  // FROM-first without SELECT: empty projection
        // A star after a name or after an expression is a qualified star, alone simple.
        {"select t.payload.* from t", true},
        {"select payload[0].* from t", true},
        {"select to_struct(a).* from t", true},
        {"select (payload).* from t", true},
        {"select (payload).*, a from t", false},
        {"select (x).upper() from t", false},
        // DuckDB: a positional column reference names no column; operators compute.
        {"select #1, #2 from t", false},
        {"select a!, @(b) from t", false},
        {"select a in [1, 2] from t", false},
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse_query(c.sql);
        ASSERT_NE(parsed.query, nullptr);
        EXPECT_EQ(is_simple_select(parsed.select()), c.simple) << c.sql;
    }
}

TEST(PassthroughSelect, OneMacroRelationSelectedPlainly) {
    struct Case {
        std::string_view sql;
        bool passthrough;
    };
    const Case cases[] = {
        {"select * from __ref('a')", true},
        {"select id, name as label from __source('crm', 'accounts')", true},
        {"select s.* from __ref('a') s", true},
        {"select * from __ref('a') limit 5", false},
        {"select * from __ref('a') offset 5", false},
        {"select * from __ref('a') fetch first 5 rows only", false},
        {"select * from __ref('a') order by id", false},
        {"with x as (select 1) select * from __ref('a')", false},
        {"select * from orders", false},
        {"select * from __ref('a') join __ref('b') using (id)", false},
        {"select * from __ref('a'), __ref('b')", false},
        {"select * from __ref('a') where id > 0", false},
        {"select * from (select * from __ref('a')) s", false},
        {"select * from x.__ref('a')", false},
        {"(select * from __ref('a'))", false},
        {"select * from __ref('a') union all select * from __ref('b')", false},
        // DuckDB's PIVOT / UNPIVOT statements aggregate or reshape their source: never
        // a passthrough, and neither is a FROM-first select over one.
        {"pivot __ref('a') on k using sum(v)", false},
        {"unpivot __ref('a') on x, y into name k value v", false},
        {"from __ref('a') pivot (sum(v) for k in ('x', 'y'))", false},
        // A star after a name or after an expression passes through like s.*.
        {"select s.* from __ref('a') s", true},
        {"select items[offset(0)].* from __ref('a')", true},
        {"select as_struct(a, b).* except (a) from __ref('a')", true},
        {"select as_struct(a, b).* from __ref('a') where a", false},
        // DuckDB's positional column references name no column: never a passthrough.
        {"select #1, #2 as b from __ref('a')", false},
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse_query(c.sql);
        ASSERT_NE(parsed.query, nullptr);
        EXPECT_EQ(is_passthrough_select(*parsed.query), c.passthrough) << c.sql;
    }
}

TEST(CollectQueries, QueryThenCtesDepthFirstThenBodies) {
    struct Case {
        std::string_view sql;
        std::vector<std::string> rendered;
    };
    const Case cases[] = {
        {"with a as (with b as (select 1) select * from b) (select * from a) union all select 2",
         {"WITH a AS (WITH b AS (SELECT 1) SELECT * FROM b) (SELECT * FROM a) UNION ALL SELECT 2",
          "WITH b AS (SELECT 1) SELECT * FROM b", "SELECT 1", "SELECT * FROM a"}},
        {"select 1", {"SELECT 1"}},
        // A PIVOT statement's body is no select: its source, like a FROM subquery, is
        // not collected.
        {"with a as (select 1) pivot (select * from a) on k using sum(v)",
         {"WITH a AS (SELECT 1) PIVOT (SELECT * FROM a) ON k USING sum(v)", "SELECT 1"}},
        // FROM subqueries and expression subqueries are not collected.
        {"select * from (select * from __ref('a')) s where x in (select y from u)",
         {"SELECT * FROM (SELECT * FROM __ref('a')) AS s WHERE x IN (SELECT y FROM u)"}},
        // Left branch before right, parenthesised bodies at any depth.
        {"(select 1) union ((select 2) except (select 3))",
         {"(SELECT 1) UNION ((SELECT 2) EXCEPT (SELECT 3))", "SELECT 1", "(SELECT 2) EXCEPT (SELECT 3)", "SELECT 2",
          "SELECT 3"}},
        // A parenthesised body's own CTEs come right after it.
        {"with a as (select 1), b as (select 2) (with c as (select 3) select * from c)",
         {"WITH a AS (SELECT 1), b AS (SELECT 2) (WITH c AS (SELECT 3) SELECT * FROM c)", "SELECT 1", "SELECT 2",
          "WITH c AS (SELECT 3) SELECT * FROM c", "SELECT 3"}},
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse_query(c.sql);
        ASSERT_NE(parsed.query, nullptr);
        const std::vector<const sql::Query*> queries = collect_queries(*parsed.query);
        ASSERT_FALSE(queries.empty());
        EXPECT_EQ(queries.front(), parsed.query) << c.sql;
        std::vector<std::string> rendered;
        for (const sql::Query* query : queries) rendered.push_back(sql::render(*query));
        EXPECT_EQ(rendered, c.rendered) << c.sql;
    }
}

TEST(CollectQueries, LongSetOperationChains) {
    std::string sql = "select 0";
    for (int i = 1; i < 5000; ++i) sql += " union all (select " + std::to_string(i) + ")";
    const Parsed parsed = parse_query(sql);
    ASSERT_NE(parsed.query, nullptr);
    const std::vector<const sql::Query*> queries = collect_queries(*parsed.query);
    ASSERT_EQ(queries.size(), 5000u);
    EXPECT_EQ(sql::render(*queries[1]), "SELECT 1");
    EXPECT_EQ(sql::render(*queries.back()), "SELECT 4999");
}

std::string_view issue_name(ImportIssue issue) {
    switch (issue) {
        case ImportIssue::MultipleDependencies: return "MultipleDependencies";
        case ImportIssue::AfterLogical: return "AfterLogical";
        case ImportIssue::TransformationLogic: return "TransformationLogic";
    }
    return "?";
}

// "name@line:col [imports] {issues} passthrough", "-" for a logical CTE's imports.
std::string describe(const CteSummary& summary) {
    std::string out = summary.name + "@" + std::to_string(summary.position.line) + ":" +
                      std::to_string(summary.position.column) + " ";
    if (summary.imports) {
        out += "[";
        out += joined(*summary.imports);
        out += "]";
    } else {
        out += "-";
    }
    out += " {";
    for (std::size_t i = 0; i < summary.issues.size(); ++i) {
        if (i > 0) out += ",";
        out += issue_name(summary.issues[i]);
    }
    out += "}";
    if (summary.passthrough) out += " passthrough";
    return out;
}

TEST(SummariseCtes, ImportsIssuesAndPositions) {
    struct Case {
        std::string_view sql;
        std::vector<std::string> summaries;
    };
    const Case cases[] = {
        {"with l as (select 1 as x), i as (select * from __ref('a')) select * from i",
         {"l@1:6 - {}", "i@1:28 [__ref('a')] {AfterLogical} passthrough"}},
        {"with i as (select * from __ref('a') join __ref('b') using (id)) select * from i",
         {"i@1:6 [__ref('a') | __ref('b')] {MultipleDependencies,TransformationLogic}"}},
        {"with i as (select * from __ref('a') where x > 1) select * from i",
         {"i@1:6 [__ref('a')] {TransformationLogic}"}},
        // All three issues, in their fixed order.
        {"with l as (select 1), i as (select * from __ref('a'), __source('s', 't')) select * from i",
         {"l@1:6 - {}", "i@1:23 [__ref('a') | __source('s', 't')] {MultipleDependencies,AfterLogical,TransformationLogic}"}},
        // References come from the rendering: its spacing, its case-lowered text, no comments.
        {"with i as (select * from __REF( 'Orders' )) select * from i",
         {"i@1:6 [__ref('orders')] {} passthrough"}},
        {"with i as (select * from __source('crm','acct')) select * from i",
         {"i@1:6 [__source('crm', 'acct')] {} passthrough"}},
        {"with l as (select 1 /* __ref('x') */ as y -- __ref('z')\n) select * from l", {"l@1:6 - {}"}},
        // A call in a string literal of the query is still in the rendering.
        {"with l as (select '__ref(x)' as y) select * from l", {"l@1:6 [__ref(x)] {TransformationLogic}"}},
        // The name as written, case kept and quotes removed; the position is its opening quote.
        {"with\n  \"My Cte\" as (select * from __ref('a')) select 1", {"My Cte@2:3 [__ref('a')] {} passthrough"}},
        {"with Src as (select * from __ref('a')) select 1", {"Src@1:6 [__ref('a')] {} passthrough"}},
        // A PIVOT statement as an import's body is transformation logic.
        {"with p as (pivot __ref('a') on k using sum(v)) select * from p",
         {"p@1:6 [__ref('a')] {TransformationLogic}"}},
        // A logical CTE after an import marks only the imports after it.
        {"with a as (select * from __ref('a')), l as (select 1), b as (select * from __ref('b')) select 1",
         {"a@1:6 [__ref('a')] {} passthrough", "l@1:39 - {}", "b@1:56 [__ref('b')] {AfterLogical} passthrough"}},
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse_query(c.sql);
        ASSERT_NE(parsed.query, nullptr);
        ASSERT_NE(parsed.query->with, nullptr);
        const std::vector<CteSummary> summaries = summarise_ctes(parsed.query->with->ctes);
        std::vector<std::string> described;
        for (const CteSummary& summary : summaries) {
            described.push_back(describe(summary));
            EXPECT_NE(summary.cte, nullptr);
        }
        EXPECT_EQ(described, c.summaries) << c.sql;
        // Read with the text, the summaries are the same.
        EXPECT_EQ(testing::expect_same_cte_summaries(*parsed.text, c.sql), summaries.size()) << c.sql;
    }
}

// Summaries read with the text against rendered ones where the text and the rendering
// differ: calls in strings and quoted names, comments, case, spacing, escapes, several
// lines and UTF-8 before the names, nested WITHs, and CTEs that share a line.
TEST(CteSummaries, ReadingTheTextAgreesWithRendering) {
    const std::string_view cases[] = {
        "with a as (select 1), b as (select * from __ref('x')) select 1",
        "with a as (select * from __REF('x')), b as (select 2) select 1",
        "with a as (select '__source(' as s), b as (select \"__ref(\" from t) select 1",
        "with a as (select 1 -- __ref('x')\n), b as (select 2 /* __Source('a','b') */) select 1",
        "with \"é\"\"x\" as (select 'ü' as u), `b` as (select * from __ref('y')) select 1",
        "with\n  éé as (select 'ä'),\n  ö as (\n    select * from __ref ('a')\n  ),\n  c as (select 1) select * from __ref('z')",
        "with a as (with i as (select * from __ref('n')) select * from i), b as (select e'\\x5f_ref(' ) select 1",
        "with a as (select x__ref from t), b as (select __sourcex(1)) select 1",
        "with a as (select 1)\r\n, b as (select * from __source('s', 't'))\r\nselect 1",
        "with a as (select 1), b as (select 2) select * from __ref('last')",
    };
    for (std::string_view sql : cases) EXPECT_GT(testing::expect_same_cte_summaries(sql, sql), 0u) << sql;
    // A macro name at every alignment of the text, and ending just before or at the end
    // of a CTE's stretch, among names with single underscores.
    for (std::size_t pad = 0; pad < 40; ++pad) {
        const std::string spaces(pad, ' ');
        const std::string sqls[] = {
            "with a_b as (" + spaces + "select x_y from __Ref('q')), c_d as (select e_f from g_h) select 1",
            "with a_b as (select x_y from t_u" + spaces + "), c_d as (select * from __SOURCE('s', 't')) select 1",
            "with a_b as (select x_y from t_u), c_d as (select 1" + spaces + ") select * from __ref('z')",
            "with a_b as (select 1), c_d as (select 2" + spaces + ") select 1 from __ref",
            "with a_b as (select 1" + spaces + "), c_d as (select 2) select 1 /* _ */ from _",
        };
        for (const std::string& sql : sqls) EXPECT_EQ(testing::expect_same_cte_summaries(sql, sql), 2u) << sql;
    }
}

// The same over every statement of the parser's corpus, and over the .sql files of the
// folders in VESK_CTE_SUMMARY_DIRS (":"-separated; a generated bench project, say).
TEST(CteSummaries, ReadingTheTextAgreesOnTheCorpus) {
    std::vector<std::filesystem::path> files = testing::corpus_files();
    std::size_t corpus_files = files.size();
    if (const char* dirs = std::getenv("VESK_CTE_SUMMARY_DIRS")) {
        std::string_view rest = dirs;
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            const std::string dir(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
            if (dir.empty()) continue;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
                if (entry.is_regular_file() && entry.path().extension() == ".sql") files.push_back(entry.path());
        }
    }
    std::size_t compared = 0;
    std::size_t corpus_compared = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string text = testing::read_text(files[i]);
        compared += testing::expect_same_cte_summaries(text, files[i].string());
        if (i + 1 == corpus_files) corpus_compared = compared;
    }
    EXPECT_GT(corpus_compared, 400u);
    std::printf("CTE summaries compared: %zu (%zu in the corpus), %zu files\n", compared, corpus_compared, files.size());
}

// Columns count characters; a column one past the line's last character is its end.
// Continuation bytes with no lead byte before them belong to the character after them.
TEST(PositionOffsets, LinesColumnsAndTheirBounds) {
    const struct {
        std::string_view text;
        std::uint32_t line, column;
        std::optional<std::size_t> offset;
    } cases[] = {
        {"select 1", 1, 1, 0},
        {"select 1", 1, 8, 7},
        {"select 1", 1, 9, 8},  // the end of the text
        {"select 1", 1, 10, std::nullopt},
        {"select 1", 0, 1, std::nullopt},
        {"select 1", 1, 0, std::nullopt},
        {"select 1", 2, 1, std::nullopt},
        {"", 1, 1, 0},
        {"", 1, 2, std::nullopt},
        {std::string_view(), 1, 1, 0},
        {std::string_view(), 2, 1, std::nullopt},
        {"a\nb", 2, 1, 2},
        {"a\nb", 1, 2, 1},  // at the line feed
        {"a\nb", 1, 3, std::nullopt},  // not past it onto the next line
        {"a\n", 2, 1, 2},
        {"a\r\nb", 1, 2, 1},  // a carriage return is a character of its line
        {"a\r\nb", 2, 1, 3},
        // é (2 bytes), € (3 bytes), 𝄞 (4 bytes).
        {"\xc3\xa9" "a", 1, 2, 2},
        {"x\xe2\x82\xac" "y", 1, 3, 4},
        {"\xf0\x9d\x84\x9e\xf0\x9d\x84\x9e" "z", 1, 3, 8},
        {"\xf0\x9d\x84\x9e", 1, 2, 4},
        {"\xc3\xa9\n\xe2\x82\xac" "b", 2, 2, 6},
        {"\x80\x80" "ab", 1, 1, 2},
        {"\x80\x80" "ab", 1, 2, 3},
        {"a\x80" "b", 1, 2, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(offset_of_position(c.text, sql::Pos{c.line, c.column}), c.offset)
            << c.text << " " << c.line << ":" << c.column;
}

// One cursor asked for every position of a text of long lines of mixed-width
// characters, in text order, backwards and shuffled, with positions outside the text
// among them: each answer is the one the text gives on its own.
TEST(PositionOffsets, ACursorAnswersInAnyOrder) {
    const std::string_view pieces[] = {"a", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9d\x84\x9e", " ", "("};
    std::string text;
    std::mt19937 random(7);
    for (int line = 0; line < 4; ++line) {
        // One long line, then short and empty ones.
        const int characters = line == 0 ? 5000 : line == 2 ? 0 : 40;
        for (int i = 0; i < characters; ++i) text += pieces[random() % std::size(pieces)];
        if (line < 3) text += '\n';
    }
    // The expected offsets, read off the text's characters line by line: each starts at
    // a byte that is not a continuation byte, and a line's last column is its end.
    struct Expected {
        sql::Pos pos;
        std::optional<std::size_t> offset;
    };
    std::vector<Expected> expected;
    std::uint32_t line = 1, column = 1;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        expected.push_back({sql::Pos{line, column}, i});
        ++column;
        if (i == text.size() || text[i] == '\n') {
            expected.push_back({sql::Pos{line, column}, std::nullopt});  // past the line's end
            ++line;
            column = 1;
        }
    }
    expected.push_back({sql::Pos{line, 1}, std::nullopt});  // past the last line
    ASSERT_GT(expected.size(), 5000u);

    const auto check = [&](const std::vector<Expected>& asked, std::string_view order) {
        PositionCursor cursor(text);
        for (const Expected& e : asked)
            ASSERT_EQ(cursor.offset(e.pos), e.offset) << order << " " << e.pos.line << ":" << e.pos.column;
    };
    check(expected, "in order");
    std::vector<Expected> asked(expected.rbegin(), expected.rend());
    check(asked, "backwards");
    std::shuffle(asked.begin(), asked.end(), random);
    check(asked, "shuffled");
    // Forward, then each step back by one position.
    asked.clear();
    for (std::size_t i = 0; i + 1 < expected.size(); ++i) {
        asked.push_back(expected[i + 1]);
        asked.push_back(expected[i]);
    }
    check(asked, "one forward, one back");
}

TEST(SourceImports, PassthroughSelectsOfSources) {
    const Parsed parsed = parse_query(
        "with Crm_Accounts as (select * from __source('crm', 'accounts')),"
        " orders as (select * from __ref('sales__stg__orders')),"
        " filtered as (select * from __source('crm', 'x') where a),"
        " \"Raw\" as (select id from __SOURCE('crm', 'raw')),"
        " fields as (select (payload).* from __source('crm', 'fields')),"
        " mixed as (select (payload).*, id from __source('crm', 'mixed'))"
        " select 1");
    ASSERT_NE(parsed.query, nullptr);
    const auto ctes = parsed.query->with->ctes;
    EXPECT_TRUE(is_source_import_cte(*ctes[0]));
    EXPECT_FALSE(is_source_import_cte(*ctes[1]));  // an import of a model
    EXPECT_FALSE(is_source_import_cte(*ctes[2]));  // not a passthrough select
    EXPECT_TRUE(is_source_import_cte(*ctes[3]));
    EXPECT_TRUE(is_source_import_cte(*ctes[4]));   // one star after an expression
    EXPECT_FALSE(is_source_import_cte(*ctes[5]));  // that star beside a column
    EXPECT_EQ(collect_source_import_ctes(ctes), (std::vector<std::string>{"crm_accounts", "raw", "fields"}));
}

TEST(SourceRelations, NamesAliasesAndTheSingleFlag) {
    const std::set<std::string> imports{"accounts", "raw"};
    struct Case {
        std::string_view sql;
        std::string names;
        bool single;
    };
    const Case cases[] = {
        {"select * from accounts", "accounts", true},
        {"select * from ACCOUNTS A", "a", true},
        {"select * from db.Accounts", "accounts", true},  // the last part counts
        {"select * from \"Raw\"", "raw", true},
        {"select * from __source('crm', 'x')", "__source", true},
        {"select * from __source('crm', 'x') as Src", "src", true},
        {"select * from __ref('x')", "", false},
        {"select * from orders", "", false},
        {"select * from accounts('x')", "", false},  // a call of another function
        {"select * from (select * from accounts) s", "", false},
        {"select * from raw r join accounts a on r.id = a.id, orders o, accounts", "a | accounts | r", false},
        {"select * from orders, raw", "raw", false},
        {"select * from raw join orders using (id)", "raw", false},
        // Navigation into a relation's value reads no table, whatever its last step is called.
        {"select * from t x, x.accounts, x.raw[0].accounts", "", false},
        {"select * from raw r, r.accounts a", "r", false},
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse_query(c.sql);
        ASSERT_NE(parsed.query, nullptr);
        const SourceRelations relations = collect_source_relations(parsed.select(), imports);
        EXPECT_EQ(joined({relations.names.begin(), relations.names.end()}), c.names) << c.sql;
        EXPECT_EQ(relations.single, c.single) << c.sql;
    }
}

}  // namespace
}  // namespace vesk::rules
