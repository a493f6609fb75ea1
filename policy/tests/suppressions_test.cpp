/*
 * Tests two suppression indexes. An exact suppression is keyed by code and path, covers either a
 * whole file or one symbol, and refuses overlapping or duplicate entries. A rule-ignore index
 * lists, for each known code, the ignores whose selectors reach it, and matches paths with glob
 * patterns. Codes, paths and symbols are compared as exact bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "policy/lifecycle.hpp"

namespace vesk::policy {
namespace {

// A suppression without a symbol covers every finding for that code in the file.
ExactSuppression whole(std::string code, std::string path) { return {std::move(code), std::move(path), "why", {}}; }
ExactSuppression symbol(std::string code, std::string path, std::string sym) {
    return {std::move(code), std::move(path), "why", std::move(sym)};
}

// An empty string means the insert succeeded.
std::string insert_error(ExactSuppressionIndex& index, std::size_t n, const ExactSuppression& s) {
    const auto r = insert_exact_suppression(index, n, s);
    return r.ok() ? std::string() : r.error().message();
}

// Builds a finding with only code, path and an optional symbol set, and returns the number given
// when the matching suppression was inserted.
std::optional<std::size_t> find(const ExactSuppressionIndex& index, std::string code, std::string path,
                                std::optional<std::string> sym = std::nullopt) {
    Finding f;
    f.code = std::move(code);
    f.path = std::move(path);
    f.symbol = std::move(sym);
    return find_exact_suppression(index, f);
}

// At one code and path, a whole-file entry overlaps any symbol entry, in either order. The same
// symbol twice is a duplicate, while different symbols live side by side. Paths that differ in
// case or by a trailing space are distinct keys.
TEST(ExactSuppressionTest, InsertionConflicts) {
    const struct {
        std::vector<ExactSuppression> inserted;
        std::string error;  // of the last insertion
    } cases[] = {
        {{whole("QVRTR501", "a.sql"), whole("QVRTR501", "a.sql")},
         "overlapping exact suppressions for QVRTR501 at a.sql"},
        {{whole("QVRTR501", "a.sql"), symbol("QVRTR501", "a.sql", "x")},
         "overlapping exact suppressions for QVRTR501 at a.sql"},
        {{symbol("QVRTR501", "a.sql", "x"), whole("QVRTR501", "a.sql")},
         "overlapping exact suppressions for QVRTR501 at a.sql"},
        {{symbol("QVRTR501", "a.sql", "x"), symbol("QVRTR501", "a.sql", "x")},
         "duplicate exact suppression for QVRTR501 at a.sql"},
        {{symbol("QVRTR501", "a.sql", "x"), symbol("QVRTR501", "a.sql", "y")}, ""},
        {{whole("QVRTR501", "a.sql"), whole("QVRTR501", "b.sql"), whole("QVRTR502", "a.sql")}, ""},
        {{whole("QVRTR501", "a.sql"), whole("QVRTR501", "A.sql")}, ""},
        {{whole("QVRTR501", "a.sql"), whole("QVRTR501", "a.sql ")}, ""},
    };
    for (const auto& c : cases) {
        ExactSuppressionIndex index;
        std::string last;
        // Every insert except the last must succeed, so the error checked is the one the final
        // insert caused.
        for (std::size_t i = 0; i < c.inserted.size(); ++i) {
            last = insert_error(index, i, c.inserted[i]);
            if (i + 1 < c.inserted.size()) {
                ASSERT_EQ(last, "");
            }
        }
        EXPECT_EQ(last, c.error);
    }
}

// The lookup returns the number passed in at insert time, not a position in the index.
TEST(ExactSuppressionTest, LookupOrder) {
    ExactSuppressionIndex index;
    ASSERT_EQ(insert_error(index, 0, whole("QVRTR501", "a.sql")), "");
    ASSERT_EQ(insert_error(index, 1, symbol("QVRTR501", "b.sql", "x")), "");
    ASSERT_EQ(insert_error(index, 2, symbol("QVRTR501", "b.sql", "y")), "");
    ASSERT_EQ(insert_error(index, 3, whole("XQVRTA001", "a.sql")), "");

    EXPECT_EQ(find(index, "QVRTR501", "a.sql"), 0u);
    EXPECT_EQ(find(index, "QVRTR501", "a.sql", "anything"), 0u);  // whole file covers every symbol
    EXPECT_EQ(find(index, "XQVRTA001", "a.sql"), 3u);
    EXPECT_EQ(find(index, "QVRTR501", "b.sql", "x"), 1u);
    EXPECT_EQ(find(index, "QVRTR501", "b.sql", "y"), 2u);
    EXPECT_EQ(find(index, "QVRTR501", "b.sql"), std::nullopt);       // no symbol
    EXPECT_EQ(find(index, "QVRTR501", "b.sql", "z"), std::nullopt);  // unrecorded symbol
    EXPECT_EQ(find(index, "QVRTR501", "A.sql"), std::nullopt);       // bytes, not case
    EXPECT_EQ(find(index, "qvrtr501", "a.sql"), std::nullopt);
    EXPECT_EQ(find(index, "QVRTR502", "a.sql"), std::nullopt);
    EXPECT_EQ(find(index, "QVRTR501", "models/a.sql"), std::nullopt);
}

// Fails the test if any pattern does not compile.
PathPatternSet patterns(const std::vector<std::string>& texts) {
    auto r = compile_path_patterns(texts);
    EXPECT_TRUE(r.ok());
    return std::move(r).value();
}

// Each call returns the index of the new ignore. Judging by by_code, selectors act as code
// prefixes: "X" reaches XQVRTA001. Only the codes in the given list are indexed, and an ignore
// appears once per code even when two of its selectors match it.
TEST(RuleIgnoreTest, SelectorsListIgnoresPerCodeInOrder) {
    const std::vector<std::string> codes = {"QVRTR501", "QVRTS201", "XQVRTA001"};
    RuleIgnoreIndex index;
    EXPECT_EQ(add_rule_ignore(index, patterns({"*.sql"}), std::vector<std::string>{"QVRTR"}, codes), 0u);
    EXPECT_EQ(add_rule_ignore(index, patterns({"models/*.sql"}), std::vector<std::string>{"QVRTS", "QVRTR"}, codes), 1u);
    EXPECT_EQ(add_rule_ignore(index, patterns({"**"}), std::vector<std::string>{"X"}, codes), 2u);
    EXPECT_EQ(index.by_code.at("QVRTR501"), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(index.by_code.at("QVRTS201"), (std::vector<std::size_t>{1}));
    EXPECT_EQ(index.by_code.at("XQVRTA001"), (std::vector<std::size_t>{2}));

    const struct {
        const char* code;
        const char* path;
        bool ignored;
    } cases[] = {
        {"QVRTR501", "a.sql", true},              // bare name pattern at the root
        {"QVRTR501", "models/deep/a.sql", true},  // and at any depth
        {"QVRTR501", "a.yml", false},
        {"QVRTS201", "models/a.sql", true},
        {"QVRTS201", "models/sub/a.sql", false},  // one star stays inside a component
        {"QVRTS201", "a.sql", false},
        {"XQVRTA001", "any/where", true},
        {"QVRTX201", "a.sql", false},              // no ignore covers the code
        {"QVRTR502", "a.sql", false},              // not among the listed codes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.path);
        EXPECT_EQ(rule_ignores_match(index, c.code, c.path), c.ignored);
    }
    // Checks one ignore's patterns against a path, without looking at any code.
    EXPECT_TRUE(rule_ignore_matches_path(index.ignores[1], "models/x.sql"));
    EXPECT_FALSE(rule_ignore_matches_path(index.ignores[1], "x.sql"));
}

}  // namespace
}  // namespace vesk::policy
