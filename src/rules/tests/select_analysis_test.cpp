#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "sql/parser.hpp"
#include "src/rules/models/select_analysis.hpp"

namespace vesk::rules {
namespace {

// A parsed statement kept alive with its text (the tree holds views into it, so the
// text never moves).
struct Parsed {
    explicit Parsed(std::string sql) : text(std::move(sql)) {
        auto parsed = sql::parse(text);
        if (!parsed.ok()) throw std::runtime_error(parsed.error());
        tree = std::move(parsed).value();
    }
    Parsed(const Parsed&) = delete;
    std::string text;
    sql::SyntaxTree tree;
    const sql::Query& query() const { return *tree.statements()[0]->query; }
    const sql::Select& select() const { return *query().body->as<sql::Select>(); }
};

std::string render(const std::vector<Position>& positions) {
    std::string out;
    for (const Position& p : positions) out += std::to_string(p.line) + ":" + std::to_string(p.column) + " ";
    return out;
}

TEST(SelectWildcardItems, StarPositionsInProjectionOrder) {
    struct Case {
        const char* sql;
        const char* stars;
    };
    const Case cases[] = {
        {"select * from a", "1:8 "},
        {"select a.*, x, b.c.*, * from a", "1:10 1:20 1:23 "},
        {"select\n  x,\n  *\nfrom a", "3:3 "},
        {"select count(*) from a", ""},
        {"select x as y from a", ""},
    };
    for (const Case& c : cases) {
        const Parsed parsed(c.sql);
        EXPECT_EQ(render(select_wildcard_items(parsed.select())), c.stars) << c.sql;
    }
}

TEST(FromCount, CountsCommaSeparatedItemsNotJoins) {
    EXPECT_EQ(from_count(Parsed("select 1").select()), 0u);
    EXPECT_EQ(from_count(Parsed("select * from a join b on a.x = b.x").select()), 1u);
    EXPECT_EQ(from_count(Parsed("select * from a, b cross join c, d").select()), 3u);
}

}  // namespace
}  // namespace vesk::rules
