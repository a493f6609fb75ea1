#include "policy/findings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vesk::policy {
namespace {

Finding at(std::string path, std::optional<std::uint32_t> line = 1, std::optional<std::uint32_t> column = 1,
           std::string code = "QVRTR501") {
    Finding f;
    f.code = std::move(code);
    f.path = std::move(path);
    f.message = "m";
    f.remediation = "r";
    f.line = line;
    f.column = column;
    return f;
}

TEST(FindingOrderTest, EachKeyInTurn) {
    // Pairs (earlier, later) that differ in exactly the key named.
    struct Case {
        const char* key;
        Finding before;
        Finding after;
    };
    std::vector<Case> cases;
    cases.push_back({"path: upper case before lower case", at("B.sql"), at("a.sql")});
    cases.push_back({"path: prefix first", at("models"), at("models/a.sql")});
    cases.push_back({"path: bytes unsigned", at("z.sql"), at("\xc3\xa9.sql")});
    cases.push_back({"line: absent first", at("a", std::nullopt), at("a", 1)});
    cases.push_back({"line: numeric", at("a", 9), at("a", 10)});
    cases.push_back({"line: max last", at("a", 4294967294u), at("a", 4294967295u)});
    cases.push_back({"column: absent first", at("a", 1, std::nullopt), at("a", 1, 0)});
    cases.push_back({"column: numeric", at("a", 1, 2), at("a", 1, 10)});
    cases.push_back({"code", at("a", 1, 1, "QVRTA001"), at("a", 1, 1, "QVRTB001")});
    {
        Finding a = at("a"), b = at("a");
        b.symbol = "";
        cases.push_back({"symbol: absent first", a, b});
        a.symbol = "x";
        b.symbol = "y";
        a.message = "z";  // the symbol decides before the message
        cases.push_back({"symbol before message", a, b});
    }
    {
        Finding a = at("a"), b = at("a");
        a.message = "a";
        b.message = "b";
        a.remediation = "z";
        cases.push_back({"message before remediation", a, b});
        a = at("a");
        b = at("a");
        a.remediation.reset();
        cases.push_back({"remediation: absent first", a, b});
        b = at("a");
        b.flagged = true;
        cases.push_back({"flagged last", at("a"), b});
    }
    {
        Finding a = at("a", 1, 1, "QVRTZ999"), b = at("b", 1, 1, "QVRTA001");
        cases.push_back({"path before code", a, b});
        a = at("a", 1, 5, "QVRTA001");
        b = at("a", 2, 1, "QVRTA001");
        cases.push_back({"line before column", a, b});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(finding_less(c.before, c.after));
        EXPECT_FALSE(finding_less(c.after, c.before));
        EXPECT_FALSE(finding_less(c.before, c.before));
    }
}

TEST(FindingOrderTest, SortedCopyLeavesTheInputAlone) {
    const std::vector<Finding> input = {at("b.sql", 1), at("a.sql", 9), at("a.sql", 2), at("a.sql", 2, 1, "QVRTA001")};
    const std::vector<Finding> original = input;
    const auto sorted = sorted_findings(std::span<const Finding>(input));
    EXPECT_EQ(input, original);
    ASSERT_EQ(sorted.size(), 4u);
    EXPECT_EQ(sorted[0], input[3]);
    EXPECT_EQ(sorted[1], input[2]);
    EXPECT_EQ(sorted[2], input[1]);
    EXPECT_EQ(sorted[3], input[0]);
    EXPECT_EQ(sorted_findings(std::vector<Finding>(input)), sorted);
    EXPECT_TRUE(sorted_findings(std::vector<Finding>{}).empty());
}

// Findings in runs that share a path, the runs out of path order and a path coming
// back later, with ties on every key and whole duplicates: the order is the one a
// stable sort by finding_less gives.
TEST(FindingOrderTest, SameAsAStableSortOfTheFullOrder) {
    std::uint64_t state = 12345;
    auto next = [&](std::uint64_t bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (state >> 33) % bound;
    };
    const char* const paths[] = {"b.sql", "a.sql", "a", "models/a.sql", "\xc3\xa9.sql", "B.sql", ""};
    for (int round = 0; round < 40; ++round) {
        std::vector<Finding> input;
        const std::size_t runs = 1 + next(12);
        for (std::size_t r = 0; r < runs; ++r) {
            const char* path = paths[next(7)];
            const std::size_t size = next(round % 4 == 0 ? 70 : 9);  // some groups past the small-group sort
            for (std::size_t i = 0; i < size; ++i) {
                Finding f = at(path, next(4) == 0 ? std::nullopt : std::optional<std::uint32_t>(next(4)),
                               next(5) == 0 ? std::nullopt : std::optional<std::uint32_t>(next(3)),
                               next(2) == 0 ? "QVRTA001" : "QVRTB001");
                f.message = std::string(1, static_cast<char>('a' + next(2)));
                if (next(4) == 0) f.symbol = "s";
                if (next(4) == 0) f.remediation.reset();
                else if (next(2) == 0) f.remediation = "q";
                f.flagged = next(5) == 0;
                input.push_back(f);
            }
        }
        std::vector<Finding> expected = input;
        std::stable_sort(expected.begin(), expected.end(), finding_less);
        EXPECT_EQ(sorted_findings(std::vector<Finding>(input)), expected) << "round " << round;
    }
}

TEST(FindingCountsTest, CountsFlaggedApartAndCarriesValues) {
    std::vector<Finding> findings = {at("a"), at("b"), at("c")};
    findings[1].flagged = true;
    EXPECT_EQ(count_findings(findings), (FindingCounts{2, 1, 0, 0}));
    EXPECT_EQ(count_findings({}, 7, 9), (FindingCounts{0, 0, 7, 9}));
}

}  // namespace
}  // namespace vesk::policy
