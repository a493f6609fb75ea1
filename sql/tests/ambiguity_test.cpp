// No reading that silently builds the wrong tree: where two common readings of the
// same text give different trees, the parser finds evidence that rules one out or
// fails with "ambiguous ...". The readings that once built a tree their author did not
// mean, and two properties over the test corpus: a comment appended to any code line,
// and string literals written with backslash escapes, leave the tree unchanged or
// give the ambiguity error, never a different tree.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "sql/lexer.hpp"
#include "sql/tests/support.hpp"

namespace vesk::sql {
namespace {

constexpr std::string_view kAmbiguous = "sql parser error: ambiguous ";

bool is_ambiguity(const std::string& error) { return error.rfind(kAmbiguous, 0) == 0; }

// Each text with the author's tree (the dump of the first select item, or of the
// whole body when `body`), or the start of its ambiguity error.
struct Row {
    const char* sql;
    const char* tree;  // the select's dump, or "ambiguous <what>"
};

TEST(SqlAmbiguity, EachReadingGivesTheAuthorsTreeOrTheError) {
    const Row rows[] = {
        // A "//" comment that starts with a number: a legend of codes is ambiguous
        // (its comparison reads as code), "7 days" is prose.
        {"select status // 1 = active, 0 = inactive\nfrom t", "ambiguous '//'"},
        {"select sum(x) // 7 days\nfrom t",
         "(Select items=1 from=1 (SelectItem expr (Function sum args=1 (Identifier x))) (FromItem (Table name=t)))"},
        {"select flag // (legacy)\nfrom t",
         "(Select items=1 from=1 (SelectItem expr (Identifier flag)) (FromItem (Table name=t)))"},
        {"select region // (EU, US)\nfrom t",
         "(Select items=1 from=1 (SelectItem expr (Identifier region)) (FromItem (Table name=t)))"},
        // A "#" legend after a comma, and "#2" after CASE before a WHEN line.
        {"select status, #1 = active, 0 = inactive\nb\nfrom t", "ambiguous '#'"},
        {"select case #2\nwhen a then 1 end from t", "ambiguous '#'"},
        // "#temp" after the last FROM comma: a comment, or SQL Server's temporary table.
        {"select * from a, #temp\nwhere x = 1", "ambiguous ','"},
        {"select * from a, # temp tables\nwhere x = 1",
         "(Select items=1 from=1 from_trailing_comma where (SelectItem wildcard) (FromItem (Table name=a)) (Binary = "
         "(Identifier x) (Literal Number 1)))"},
        // A prefix alias over a dotted name reads as a path with a space too, unless the
        // name's first part is a relation of the FROM clause.
        {"select src: salesperson.name from car_sales", "ambiguous ':'"},
        {"select src: s.name from car_sales s",
         "(Select items=1 from=1 (SelectItem aliased alias=src (CompoundIdentifier s.name)) (FromItem (Table "
         "name=car_sales alias=s)))"},
        {"select src:salesperson.name from car_sales",
         "(Select items=1 from=1 (SelectItem expr (JsonPath path=:salesperson.name (Identifier src))) (FromItem "
         "(Table name=car_sales)))"},
        // A double-quoted name that begins with a digit is no date.
        {"select date \"1st_order_date\" from t",
         "(Select items=1 from=1 (SelectItem aliased alias=\"1st_order_date\" (Identifier date)) (FromItem (Table "
         "name=t)))"},
        {"select date \"2024-01-01\" from t",
         "(Select items=1 from=1 (SelectItem expr (TypedString type=<date> \"2024-01-01\")) (FromItem (Table name=t)))"},
        // A parameter divided by a number; a stage path stays where a table stands.
        {"select * from t where amount > @threshold/2",
         "(Select items=1 from=1 where (SelectItem wildcard) (FromItem (Table name=t)) (Binary > (Identifier amount) "
         "(Binary / (Literal Placeholder @threshold) (Literal Number 2))))"},
        {"select $1 from @stage/dir/f.csv",
         "(Select items=1 from=1 (SelectItem expr (Literal Placeholder $1)) (FromItem (Table name=@stage/dir/f.csv)))"},
        // A schema named like a table before it.
        {"select * from sales join sales.returns r on r.id = sales.id", "ambiguous 'sales.returns'"},
        // A date part written as a name is never a column (DatePart, like EXTRACT's field).
        {"select dateadd(day, 1, d), date_trunc(month, d), date_trunc(d, week(monday)), datediff(dd, a, b) from t",
         "(Select items=4 from=1 (SelectItem expr (Function dateadd args=3 (DatePart part=day) (Literal Number 1) "
         "(Identifier d))) (SelectItem expr (Function date_trunc args=2 (DatePart part=month) (Identifier d))) "
         "(SelectItem expr (Function date_trunc args=2 (Identifier d) (DatePart part=week argument=monday))) "
         "(SelectItem expr (Function datediff args=3 (DatePart part=dd) (Identifier a) (Identifier b))) (FromItem "
         "(Table name=t)))"},
        {"select date_trunc(month, day) from t", "ambiguous date part"},
        // A name written against "!".
        {"select a!b from t", "ambiguous '!'"},
        {"select a! b from t",
         "(Select items=1 from=1 (SelectItem aliased alias=b (Unary ! (Identifier a))) (FromItem (Table name=t)))"},
    };
    for (const Row& row : rows) {
        auto tree = parse(row.sql);
        std::string_view expected = row.tree;
        if (expected.rfind("ambiguous ", 0) == 0) {
            ASSERT_FALSE(tree.ok()) << row.sql;
            EXPECT_EQ(tree.error().rfind(std::string("sql parser error: ") + row.tree, 0), 0u)
                << row.sql << "\n  " << tree.error();
            continue;
        }
        ASSERT_TRUE(tree.ok()) << row.sql << "\n  " << tree.error();
        EXPECT_EQ(dump(*tree->statements()[0]->query->body), expected) << row.sql;
    }
}

const std::vector<testing::CorpusStatement>& corpus() { return testing::corpus_statements(); }

std::string dump_or_error(std::string_view text) {
    auto tree = parse(text);
    if (!tree.ok()) return tree.error();
    std::string out;
    for (const Statement* s : tree->statements()) out += dump(*s);
    return out;
}

// Runs `check` on every corpus statement over a few threads and reports the faults.
template <typename Check>
void for_each_statement(Check check) {
    const auto& statements = corpus();
    ASSERT_GE(statements.size(), 200u);
    std::atomic<std::size_t> next{0};
    std::vector<std::string> faults;
    std::mutex lock;
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < statements.size();) {
            std::string fault = check(statements[i].text);
            if (fault.empty()) continue;
            std::lock_guard<std::mutex> guard(lock);
            faults.push_back(statements[i].file + ": " + fault);
        }
    };
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();
    for (std::size_t i = 0; i < faults.size() && i < 20; ++i) ADD_FAILURE() << faults[i];
    EXPECT_EQ(faults.size(), 0u);
}

// The offsets of the line ends of `text` that lie between tokens (not inside a
// string or a quoted name running over lines), and the end of the text.
std::vector<std::size_t> code_line_ends(const std::string& text) {
    Tokens tokens = tokenize(text);
    std::vector<std::size_t> ends;
    std::size_t t = 0;
    for (std::size_t k = 0; k <= text.size(); ++k) {
        if (k < text.size() && text[k] != '\n') continue;
        while (t < tokens.tokens.size() && tokens.tokens[t].kind != Tok::End &&
               tokens.tokens[t].offset + tokens.tokens[t].length <= k)
            ++t;
        bool inside = t < tokens.tokens.size() && tokens.tokens[t].kind != Tok::End && tokens.tokens[t].offset < k;
        if (!inside) ends.push_back(k);
    }
    return ends;
}

// Every comment shape at the end of every code line of every corpus statement, one
// at a time: the same tree, or the ambiguity error.
TEST(SqlAmbiguity, CommentsAppendedToAnyLineLeaveTheTreeOrFailAsAmbiguous) {
    // The issue's shapes and a few siblings. A lone "#2" is left out on purpose: after
    // a comma it stays DuckDB's reference (see the README's Comments).
    static const char* const kShapes[] = {"// note", "// 30 days", "// 1 = a, 0 = b", "// (legacy)", "# note",
                                          "#1 = x",  "-- ...",     "// n",            "#temp",       "// 7 days ago",
                                          "//(x)",   "#3 > 0",     "// in cents"};
    for_each_statement([](const std::string& text) -> std::string {
        const std::string expected = dump_or_error(text);
        if (expected.rfind("sql parser error", 0) == 0) return "does not parse: " + expected;
        for (std::size_t end : code_line_ends(text)) {
            for (const char* shape : kShapes) {
                std::string changed = text.substr(0, end) + " " + shape + text.substr(end);
                std::string got = dump_or_error(changed);
                // Text kept as written (a Trino function's characteristics, a BEGIN ...
                // END body) holds the comment as written: that is no other tree.
                std::string written = std::string(" ") + shape;
                for (std::size_t p; (p = got.find(written)) != std::string::npos;) got.erase(p, written.size());
                if (got != expected && !is_ambiguity(got))
                    return "appending '" + std::string(shape) + "' at offset " + std::to_string(end) + " gives " +
                           got.substr(0, 300) + "\n--- text:\n" + changed;
            }
        }
        return "";
    });
}

// Every plain single-quoted string written with a backslash-escaped quote where a
// doubled quote stood, and with one added after its first character: the same tree as the text
// with doubled quotes (the literals' text aside), or the ambiguity error.
TEST(SqlAmbiguity, StringsWithBackslashEscapesLeaveTheTreeOrFailAsAmbiguous) {
    for_each_statement([](const std::string& text) -> std::string {
        if (text.find('\\') != std::string::npos) return "";
        Tokens tokens = tokenize(text);
        std::string doubled;
        std::string escaped;
        std::size_t from = 0;
        for (const Token& t : tokens.tokens) {
            if (t.kind == Tok::End) break;
            if (t.kind != Tok::String || t.sub != static_cast<std::uint8_t>(LiteralKind::String) || t.length < 2 ||
                text[t.offset] != '\'' || text.compare(t.offset, 3, "'''") == 0)
                continue;
            std::string_view inner = std::string_view(text).substr(t.offset + 1, t.length - 2);
            doubled.append(text, from, t.offset - from);
            escaped.append(text, from, t.offset - from);
            doubled += '\'';
            escaped += '\'';
            for (std::size_t k = 0; k < inner.size(); ++k) {
                if (inner[k] == '\'' && k + 1 < inner.size() && inner[k + 1] == '\'') {
                    doubled += "''";
                    escaped += "\\'";
                    ++k;
                    continue;
                }
                doubled += inner[k];
                escaped += inner[k];
                // A quote added after the first character, before a letter or a digit
                // ('it\'s'), where BigQuery and Snowflake write one.
                unsigned char next = k + 1 < inner.size() ? static_cast<unsigned char>(inner[k + 1]) : 0;
                if (k == 0 && std::isalnum(next)) {
                    doubled += "''";
                    escaped += "\\'";
                }
            }
            doubled += '\'';
            escaped += '\'';
            from = t.offset + t.length;
        }
        if (from == 0) return "";
        doubled.append(text, from);
        escaped.append(text, from);
        std::string expected = dump_or_error(doubled);
        std::string got = dump_or_error(escaped);
        if (is_ambiguity(got)) return "";
        // The literals' text differs as written: compare with the escapes undone.
        for (std::size_t p; (p = got.find("\\'")) != std::string::npos;) got.replace(p, 2, "''");
        if (got != expected) return "gives " + got.substr(0, 300) + "\n  instead of " + expected.substr(0, 300) +
                                    "\n--- text:\n" + escaped;
        return "";
    });
}

}  // namespace
}  // namespace vesk::sql
