// The fuzzer's property in the normal build: it holds for every committed seed of
// fuzz/corpus/sql (the libFuzzer run itself is scripts/fuzz_sql.sh), and for the
// inputs the fuzzer found faults with.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <random>

#include "test_support/sql_fuzz_check.hpp"
#include "sql/tests/support.hpp"

namespace vesk::sql {
namespace {

TEST(SqlFuzz, PropertyHoldsForEverySeed) {
    std::filesystem::path seeds = std::filesystem::path(VESK_SOURCE_DIR) / "fuzz" / "corpus" / "sql";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(seeds))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    EXPECT_GE(files.size(), 200u);
    for (const auto& path : files) {
        EXPECT_EQ(fuzz::check_sql(testing::read_file(path)), "") << path.filename().string();
    }
}

// Inputs the fuzzer or the nesting tests found faults with, each with what its
// rendering must keep.
TEST(SqlFuzz, Regressions) {
    const char* const inputs[] = {
        // Two bitwise NOTs, which written together read as the "~~" operator.
        "select ~ ~1, ~ ~ ~x",
        // A column named connect_by_root before a trailing comma, which rendered before
        // FROM reads as the operator over FROM.
        "select connect_by_root, from t",
        // A division decided by a comment after what "//" divides by: the rendering,
        // without the comment, must not leave the name at the end of the line.
        "select x //y//",
        "select 5 //-- c\nendand",
        // A positional column reference decided by the line after a comment that the
        // rendering drops.
        "select #1 /* c */ is null",
        "select #1 // \nis null",
        // A division by a name just before ";": rendered without the ";", the name ends
        // the text, where "//" could begin a comment.
        "select a // b;",
        "commit; merge into a using b on x // y; select 1",
        // A statement kept as text holding a JSON operator or a division that another
        // statement made code, or a comment that hides a ";": its text alone reads
        // another way too, and it renders as written.
        "select (j #- 'a'); insert into t select j #- 'b' from u",
        "select (x // 2); detach\ne a // b",
        "COMMIT;DETACH#-;DETACH\n)#-;?",
    };
    for (const char* input : inputs) EXPECT_EQ(fuzz::check_sql(input), "") << input;
}

// Random token sequences after a clause opening: 100,000 texts, each one of the
// openings (a select list, FROM, WHERE, GROUP BY, ORDER BY, a join, CONNECT BY, a row
// pattern and MEASURES, OVER, a CTE, a cast's type, the inside of a call, a bracket
// or a brace, ...) followed by 1 to 12 tokens of the list (keywords, names, literals
// of each kind, parameters, brackets and operators), drawn with a fixed seed, so every
// run tries the same texts. Most fail to parse; the few thousand that parse must walk,
// render and parse back to the same tree.
TEST(SqlFuzz, RandomTokenSequences) {
    static const char* const kOpenings[] = {
        "select ", "select * from t ", "select a from t connect by ", "select * from t match_recognize (pattern (",
        "select * from t match_recognize (measures ", "select f() over (", "select * from ", "from t ",
        "select a from t group by ", "select a from t order by ", "select * from t where ", "with x as (",
        "select cast(a as ", "select a::", "select f(", "select [", "select {", "select * exclude ", "values (",
        "select * from t join u ", "select a, "};
    static const char* const kTokens[] = {
        "select", "from", "where", "a", "t", "1", "'s'", "(", ")", ",", "-", "+", "~", "not", "*", "::", "int", ".",
        ":", "[", "]", "->", "=>", "as", "interval", "day", "prior", "connect", "by", "start", "with", "case", "when",
        "then", "end", "exists", "in", "is", "null", "and", "or", "over", "partition", "order", "union", "all", "||",
        "=", "<", "date", "{", "}", "array", "struct", "map", "$1", "?", ":p", "collate", "at", "time", "zone",
        "filter", "within", "group", "lateral", "view", "join", "on", "using", "approximate", "count",
        "connect_by_root", "pattern", "define", "|", "^", "$", "{-", "-}", "timestamp", "version", "of", "for",
        "values", "limit", "offset", "distinct", "qualify", "window", "ignore", "nulls", "trim", "both", "substring",
        "position", "extract", "cast", "unnest", "pivot", "e'x'", "\"q\"", "`b`", "$$d$$", ".5", "sort", "cluster",
        "top", "exclude", "replace", "like", "between", "true", "row", "rows", "range", "preceding", "current",
        "final", "running", "measures", "one", "per", "match", "skip", "to", "last", "first", "next", "subset",
        "permute", "grouping", "sets", "rollup", "having", "natural", "left", "cross", "asof", "x ->", "value",
        "nocycle", "/", "%", "&", "#", "<<", "@>", "?|", "#>>", "->>", "<>", "~~", "div", "isnull"};
    std::mt19937_64 random(20240601);
    std::size_t parsed = 0;
    for (int i = 0; i < 100000; ++i) {
        std::string sql = kOpenings[random() % std::size(kOpenings)];
        for (int n = 1 + static_cast<int>(random() % 12); n > 0; --n) {
            sql += kTokens[random() % std::size(kTokens)];
            sql += ' ';
        }
        if (parse(sql).ok()) ++parsed;
        std::string fault = fuzz::check_sql(sql);
        ASSERT_EQ(fault, "") << sql;
    }
    EXPECT_GT(parsed, 1000u);
}

}  // namespace
}  // namespace vesk::sql
