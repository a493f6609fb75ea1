#include "policy/repository_paths.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace vesk::policy {
namespace {

using namespace std::string_literals;

// Every text of up to six bytes over the bytes that matter, against the rule read
// plainly: split at "/", no component empty, "." or "..", no backslash or NUL
// anywhere, no letter and ":" first.
TEST(RepositoryPathTest, EveryShortTextAsTheRuleReads) {
    const std::string alphabet("a./\\\0:C", 7);
    auto plainly = [](const std::string& text) {
        if (text.empty() || text.find_first_of(std::string("\\\0", 2)) != std::string::npos) return false;
        if (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':') return false;
        std::size_t start = 0;
        for (;;) {
            const std::size_t slash = text.find('/', start);
            const std::string part = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            if (part.empty() || part == "." || part == "..") return false;
            if (slash == std::string::npos) return true;
            start = slash + 1;
        }
    };
    std::vector<std::string> texts{""};
    for (std::size_t from = 0, length = 0; length < 6; ++length) {
        const std::size_t to = texts.size();
        for (std::size_t i = from; i < to; ++i)
            for (const char c : alphabet) texts.push_back(texts[i] + c);
        from = to;
    }
    for (const std::string& text : texts) EXPECT_EQ(is_repository_path(text), plainly(text)) << testing::PrintToString(text);
}

TEST(RepositoryPathTest, ByteLevelTests) {
    const struct {
        std::string text;
        bool ok;
    } cases[] = {
        {"a", true},
        {"models/sales/orders.sql", true},
        {".hidden", true},
        {"a/.hidden/..x/...", true},
        {"a b/ c", true},
        {"models/\xc3\xa9t\xc3\xa9.sql", true},
        {"1:/x", true},          // a digit and ":" is no drive
        {"ab:c", true},          // ":" from the third byte on
        {"x/c:/y", true},        // a letter and ":" in a later component
        {"_:", true},
        {"", false},
        {"/a", false},
        {"a/", false},
        {"a//b", false},
        {"/", false},
        {".", false},
        {"..", false},
        {"./a", false},
        {"a/./b", false},
        {"a/.", false},
        {"../a", false},
        {"a/../b", false},
        {"a/..", false},
        {"a\\b", false},
        {"\\", false},
        {"a\0b"s, false},
        {"\0"s, false},
        {"c:", false},
        {"C:/x", false},
        {"c:x", false},
        {"z:\\x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(is_repository_path(c.text), c.ok);
        const auto r = validate_repository_path(c.text);
        ASSERT_EQ(r.ok(), c.ok);
        if (!c.ok) {
            const PolicyError& e = r.error();
            ASSERT_NE(e.get_if<error::InvalidRepositoryPath>(), nullptr);
            EXPECT_EQ(e.get_if<error::InvalidRepositoryPath>()->path, c.text);
            EXPECT_EQ(e.message(), "path must be repository-relative POSIX text: " + c.text);
        }
    }
}

PathPatternSet compile_set(const std::vector<std::string>& patterns) {
    auto r = compile_path_patterns(patterns);
    EXPECT_TRUE(r.ok()) << r.error().message();
    return std::move(r).value();
}

TEST(PathPatternTest, MatchingFollowsThePrefixRule) {
    EXPECT_EQ(path_pattern_glob_text("*.sql"), "**/*.sql");
    EXPECT_EQ(path_pattern_glob_text("**"), "**");
    EXPECT_EQ(path_pattern_glob_text("models/*.sql"), "models/*.sql");
    const struct {
        const char* pattern;
        const char* path;
        bool matches;
    } cases[] = {
        {"*.sql", "a.sql", true},
        {"*.sql", "models/a.sql", true},
        {"*.sql", "models/sub/a.sql", true},
        {"*.sql", "a.yml", false},
        {"*.SQL", "a.sql", false},
        {"a.sql", "models/a.sql", true},
        {"a.sql", "models/ba.sql", false},
        {"models/*.sql", "models/a.sql", true},
        {"models/*.sql", "models/sub/a.sql", false},
        {"models/*.sql", "x/models/a.sql", false},
        {"models/**", "models/sub/a.sql", true},
        {"**", "a", true},
        {"**", "models/sub/a.sql", true},
        {"*", "a", true},
        {"*", "models/a.sql", true},   // "**/*" reaches every depth
        {"models", "models/a.sql", false},
        {"{a,b}.sql", "x/b.sql", true},
        {"m?dels/a.sql", "m/dels/a.sql", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.path);
        const auto one = compile_path_pattern(c.pattern);
        ASSERT_TRUE(one.ok());
        EXPECT_EQ(one.value().is_match(c.path), c.matches);
        EXPECT_EQ(compile_set({c.pattern}).is_match(c.path), c.matches);
    }
}

TEST(PathPatternTest, SetsMatchAnyPatternAndEmptySetsNothing) {
    const PathPatternSet set = compile_set({"models/*.sql", "*.toml"});
    EXPECT_TRUE(set.is_match("models/a.sql"));
    EXPECT_TRUE(set.is_match("deep/x/schema.toml"));
    EXPECT_FALSE(set.is_match("models/sub/a.sql"));
    const PathPatternSet empty = compile_set({});
    EXPECT_FALSE(empty.is_match("a"));
    EXPECT_FALSE(empty.is_match(""));
}

TEST(PathPatternTest, FailuresNameTheCallersPattern) {
    const struct {
        std::string pattern;
    } cases[] = {
        {"models/"}, {"a\\b"}, {"/abs/*.sql"}, {""}, {"a//b"}, {"../x"}, {"c:*.sql"},
        {"[ab"},                 // unclosed class: the text named is not "**/[ab"
        {"models/[x"},
        {"{a,b"},
        {"a\0b"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.pattern));
        const auto r = compile_path_pattern(c.pattern);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message(), "invalid repository path pattern: " + c.pattern);
    }
    // In a list the first failing pattern, in list order, is named alone.
    const auto r = compile_path_patterns(std::vector<std::string>{"ok/*.sql", "[x", "y/"});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "invalid repository path pattern: [x");
}

}  // namespace
}  // namespace vesk::policy
