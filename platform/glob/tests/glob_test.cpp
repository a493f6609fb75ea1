/*
 * Exercises glob compilation and matching: fixed tables of pattern, path and separator mode, the
 * exact compile error texts, sets that report every matching glob, long and deep inputs,
 * concurrent matching, and an automaton with a zero memory budget. Three randomized tests then
 * check agreement: globs against an ECMAScript regex translation, direct state-set runs against
 * the built automaton, and large indexed sets against their globs one by one. The helpers must and
 * check compile a glob and report failures with enough context to find the row.
 */
#include "platform/glob/glob.hpp"

#include "platform/glob/program.hpp"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace vesk::glob {
namespace {

using namespace std::string_literals;

// Reports a compile failure with EXPECT rather than ASSERT, because gtest's ASSERT macros can only
// be used in functions returning void.
Glob must(std::string_view pattern, bool literal_separator = false) {
    auto r = Glob::compile(pattern, Options{literal_separator});
    EXPECT_TRUE(r.ok()) << pattern << ": " << r.error();
    return std::move(r).value();
}

// One table row; the same pattern and path may appear twice, once per separator mode, with
// different expected answers.
struct MatchCase {
    const char* pattern;
    const char* path;
    bool literal;  // the separator mode this row holds for
    bool expected;
};

// Rows that hold in both separator modes are listed once with `both`.
void check(const MatchCase& c) {
    // check runs inside loops, so the failure line alone does not say which row failed; the trace
    // names the pattern, path and mode.
    SCOPED_TRACE(std::string("pattern '") + c.pattern + "' path '" + c.path + "' literal " +
                 (c.literal ? "on" : "off"));
    // Each row compiles its own glob, so no state from an earlier row's runs carries over.
    EXPECT_EQ(must(c.pattern, c.literal).is_match(c.path), c.expected);
}

// Rows here give the same answer in both modes. Either no single-character wildcard has to match
// "/", or "/" is crossed only by a whole-component "**", which crosses it in both modes ("**" on
// "a/b/c" is true either way).
TEST(GlobTest, MatchesInBothSeparatorModes) {
    const struct {
        const char* pattern;
        const char* path;
        bool expected;
    } both[] = {
        {"", "", true},
        {"", "a", false},
        {"abc", "abc", true},
        {"abc", "ab", false},
        {"abc", "abcd", false},
        {"abc", "ABC", false},              // case-sensitive
        {"*.SQL", "a.sql", false},
        {"*", "", true},
        {"*", "abc", true},
        {"a*", "a", true},
        {"*.sql", "orders.sql", true},
        {"*.sql", "orders.sql2", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"?", "a", true},
        {"?", "", false},
        {"?", "ab", false},
        {"?", "\xc3\xa9", true},             // one character, two bytes
        {"??", "\xc3\xa9", false},
        {"?", "\xf0\x9f\x98\x80", true},     // one character, four bytes
        {"a\\b", "a\\b", true},              // backslash is an ordinary character
        {"a\\*", "a\\xyz", true},
        {"a\\*", "a*", false},
        {"[abc]", "b", true},
        {"[abc]", "d", false},
        {"[a-c]x", "bx", true},
        {"[!a-c]", "d", true},
        {"[!a-c]", "b", false},
        {"[^a-c]", "d", true},
        {"[]]", "]", true},
        {"[!]]", "]", false},
        {"[!]]", "a", true},
        {"[a-]", "-", true},
        {"[-a]", "-", true},
        {"[a-c-e]", "-", true},
        {"[a-c-e]", "d", false},
        {"[[]", "[", true},
        {"[{]", "{", true},
        {"[}]", "}", true},
        {"[*?]", "*", true},
        {"[*?]", "x", false},
        {"[\\]", "\\", true},
        {"[\xc3\xa0-\xc3\xbf]", "\xc3\xa9", true},  // à-ÿ holds é
        {"[\xc3\xa0-\xc3\xbf]", "e", false},
        {"[!a]", "\xc3\xa9", true},
        {"]", "]", true},
        {"a,b", "a,b", true},
        {"{a,b}", "a", true},
        {"{a,b}", "b", true},
        {"{a,b}", "ab", false},
        {"{a,b}", "", false},
        {"x{a,bc,}y", "xbcy", true},
        {"x{a,}y", "xy", false},            // empty alternatives are dropped
        {"x{,}y", "xy", true},              // a group with none matches the empty text
        {"x{}y", "xy", true},
        {"{a}", "a", true},
        {"{*.sql,*.py}", "x.py", true},
        {"{*.sql,*.py}", "x.yml", false},
        {"{a*,*b}", "ab", true},
        {"{a*,b}z", "azzz", true},
        {"{*z,b}", "bz", true},
        {"{*z,b}x", "qqbx", false},          // a star in one alternative does not leak into another
        {"x{*/,a}", "xqqa", false},
        {"x{*/,a}", "xqq/", true},
        {"{[ab],c}", "b", true},
        {"**", "", true},
        {"**", "a/b/c", true},
        {"**/x", "x", true},
        {"**/x", "a/x", true},
        {"**/x", "a/b/x", true},
        {"**/x", "ax", false},
        {"**/x", "a/bx", false},
        {"**/*.sql", "a.sql", true},
        {"**/*.sql", "a/b/c.sql", true},
        {"a/**/b", "a/b", true},
        {"a/**/b", "a/x/b", true},
        {"a/**/b", "a/x/y/b", true},
        {"a/**/b", "ab", false},
        {"a/**/b", "a/xb", false},
        {"a/**", "a/", true},
        {"a/**", "a/b", true},
        {"a/**", "a/b/c", true},
        {"a/**", "a", false},
        {"a/**", "ab", false},
        {"**/a/**", "x/a/y/z", true},
        {"**/**", "a/b", true},
        {"**/**/x", "x", true},
        {"**/**/x", "p/q/x", true},
        {"a/{**/b,c}", "a/p/q/b", true},
        {"a/{**/b,c}", "a/c", true},
        {"a/{b,**}", "a/p/q", true},
        {"{**,x}", "p/q", true},
        {"x/\xc3\xa9t\xc3\xa9.sql", "x/\xc3\xa9t\xc3\xa9.sql", true},
        {"*", "\x80\xff", true},             // ill-formed path bytes are characters too
        {"??", "\x80\xff", true},
        {"?", "\x80\xff", false},
        {"[!a]", "\x80", true},
        {"\xef\xbf\xbd", "\x80", false},     // and they are not U+FFFD
    };
    // Every row is checked twice, once with each mode, under the same expected answer.
    for (const auto& c : both) {
        check({c.pattern, c.path, false, c.expected});
        check({c.pattern, c.path, true, c.expected});
    }
    // The std::string literals keep the embedded NUL, which a const char* would end at. The last
    // line shows "?" matches NUL like any other character.
    EXPECT_TRUE(must("a\0b"s).is_match("a\0b"s));
    EXPECT_FALSE(must("a\0b"s).is_match("a"));
    EXPECT_TRUE(must("a?b").is_match("a\0b"s));
}

// With literal separators, "*", "?" and classes (negated ones and ranges spanning "/" included)
// stop at "/", while a whole-component "**" still crosses it. A run of stars that is not a whole
// component acts as one star, so "a**" behaves like "a*".
TEST(GlobTest, SeparatorModesDiffer) {
    const MatchCase cases[] = {
        {"*", "a/b", false, true},
        {"*", "a/b", true, false},
        {"*.sql", "a/b.sql", false, true},
        {"*.sql", "a/b.sql", true, false},
        {"models/*", "models/sales/orders.sql", false, true},
        {"models/*", "models/sales/orders.sql", true, false},
        {"models/*.sql", "models/orders.sql", true, true},
        {"a?b", "a/b", false, true},
        {"a?b", "a/b", true, false},
        {"a[/]b", "a/b", false, true},
        {"a[/]b", "a/b", true, false},       // with literal separators no class matches "/"
        {"a[!x]b", "a/b", false, true},
        {"a[!x]b", "a/b", true, false},
        {"a[.-0]b", "a/b", true, false},
        {"*/*", "a/b/c", false, true},
        {"*/*", "a/b/c", true, false},
        {"**/*", "a/b/c", true, true},
        {"a/**/b", "a/x/y/b", true, true},
        {"{*,x}", "p/q", true, false},
        {"{*,x}", "p/q", false, true},
        // A run of stars that is not a whole component means one star.
        {"a**", "a", true, true},
        {"a**", "abc", true, true},
        {"a**", "a/b", true, false},
        {"a**", "a/b", false, true},
        {"models/**.sql", "models/x.sql", true, true},
        {"models/**.sql", "models/sub/x.sql", true, false},
        {"models/**.sql", "models/sub/x.sql", false, true},
        {"**a", "xa", true, true},
        {"**a", "x/a", true, false},
        {"a/**b", "a/xb", true, true},
        {"a/**b", "a/x/b", true, false},
        {"***", "abc", true, true},
        {"***", "a/b", true, false},
        {"a/***/b", "a/x/b", true, true},
        {"a/***/b", "a/x/y/b", true, false},
        {"a/***/b", "a/b", true, false},
        {"x,**", "x,yz", true, true},
        {"{a**,b}", "abc", true, true},
        {"{a**,b}", "a/c", true, false},
    };
    // Unlike the previous table, each row carries its own mode.
    for (const auto& c : cases) check(c);
}

// Error texts are compared whole, so any change to their wording must be made here too. "[]" and
// "[!]" count as unclosed because a "]" right after "[" or "[!" is taken as a member of the class.
TEST(GlobTest, CompileErrors) {
    const struct {
        const char* pattern;
        const char* message;
    } cases[] = {
        {"models/[x", "error parsing glob 'models/[x': unclosed character class; missing ']'"},
        {"[", "error parsing glob '[': unclosed character class; missing ']'"},
        {"[]", "error parsing glob '[]': unclosed character class; missing ']'"},
        {"[!]", "error parsing glob '[!]': unclosed character class; missing ']'"},
        {"[a-", "error parsing glob '[a-': unclosed character class; missing ']'"},
        {"{a,b", "error parsing glob '{a,b': unclosed alternate group; missing '}' (maybe escape '{' with '[{]'?)"},
        {"{", "error parsing glob '{': unclosed alternate group; missing '}' (maybe escape '{' with '[{]'?)"},
        {"a}", "error parsing glob 'a}': unopened alternate group; missing '{' (maybe escape '}' with '[}]'?)"},
        {"{a,{b}}", "error parsing glob '{a,{b}}': nested alternate groups are not allowed"},
        {"[z-a]", "error parsing glob '[z-a]': invalid character range 'z-a'; its start comes after its end"},
        {"a\xff", "error parsing glob 'a\xff': the pattern is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        // The same error is expected in both modes.
        for (bool literal : {false, true}) {
            const auto r = Glob::compile(c.pattern, Options{literal});
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error(), c.message);
            // check refuses exactly what compile refuses, with the same text.
            const auto checked = Glob::check(c.pattern, Options{literal});
            ASSERT_FALSE(checked.ok());
            EXPECT_EQ(checked.error(), c.message);
        }
    }
    // Patterns that look odd but are valid: "[]]" is a class holding "]", "***" is one star, a
    // lone backslash is an ordinary character, and "a/{b,}" drops its empty alternative.
    for (const char* pattern : {"", "models/**", "a/{b,}", "[]]", "***", "\\"})
        EXPECT_TRUE(Glob::check(pattern).ok()) << pattern;
}

TEST(GlobTest, SetsReportEveryMatchingPatternInOrder) {
    std::vector<Glob> globs = {must("*.sql", true), must("models/**", true), must("**/a.sql", true),
                               must("x", true)};
    auto built = GlobSet::build(globs);
    ASSERT_TRUE(built.ok());
    const GlobSet& set = *built;
    EXPECT_EQ(set.size(), 4u);
    EXPECT_EQ(set.matches("a.sql"), (std::vector<std::size_t>{0, 2}));
    // In literal mode "*.sql" cannot cross "/", so index 0 drops out of the answer for
    // "models/a.sql".
    EXPECT_EQ(set.matches("models/a.sql"), (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(set.matches("models/b.sql"), (std::vector<std::size_t>{1}));
    EXPECT_EQ(set.matches("y"), (std::vector<std::size_t>{}));
    EXPECT_TRUE(set.is_match("x"));
    EXPECT_FALSE(set.is_match("other/b.sql"));

    // One set may mix separator modes: each glob keeps its own.
    std::vector<Glob> mixed = {must("a/*", true), must("b/*", false)};
    const auto m = GlobSet::build(mixed).value();
    EXPECT_FALSE(m.is_match("a/x/y"));
    EXPECT_TRUE(m.is_match("b/x/y"));

    // A default-constructed set matches nothing, not even the empty path.
    const GlobSet empty;
    EXPECT_FALSE(empty.is_match(""));
    EXPECT_FALSE(empty.is_match("a"));
    EXPECT_TRUE(GlobSetBuilder().build().value().matches("a").empty());
    GlobSetBuilder builder;
    // add returns the builder, so calls chain. "" and "*" both match the empty path, so both
    // indices come back.
    builder.add(must("")).add(must("*"));
    EXPECT_EQ(builder.build().value().matches(""), (std::vector<std::size_t>{0, 1}));
}

// Going by the header's layout, "*a" compiles to a Star and a Literal, so 200 of them plus "*b"
// make 402 elements and 403 states. That is more than kSimulatedStates, so the automaton answers
// from the first run.
TEST(GlobTest, LongPatternsAndPathsStayCheap) {
    // Each star would cost a backtracking matcher a factor of the path length.
    std::string pattern;
    for (int i = 0; i < 200; ++i) pattern += "*a";
    pattern += "*b";
    // The path of 10240 'a' bytes has no "b" and must fail; adding one "b" must pass.
    const std::string path(10 * 1024, 'a');
    for (bool literal : {false, true}) {
        const Glob g = must(pattern, literal);
        EXPECT_FALSE(g.is_match(path));
        EXPECT_TRUE(g.is_match(path + "b"));
    }
    std::string deep;
    for (int i = 0; i < 2000; ++i) deep += "d/";
    EXPECT_TRUE(must("**/**/**/d/**/x.sql", true).is_match(deep + "x.sql"));
    EXPECT_FALSE(must("**/**/**/d/**/x.sql", true).is_match(deep + "y.sql"));
}

TEST(GlobTest, ManyStatesAndConcurrentMatching) {
    // Enough distinct automaton states to exercise rebuilding after the memory budget.
    std::vector<Glob> globs;
    for (int i = 0; i < 300; ++i) globs.push_back(must("**/" + std::to_string(i) + "*/*.sql", true));
    const GlobSet set = GlobSet::build(globs).value();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // The folder "<i>x<t>" matches glob k whenever k's digits are a prefix of it. For
                // i = 123 that is globs 1, 12 and 123, so the lowest index is at most i, and
                // matches must never be empty.
                const std::string path = "root/" + std::to_string(i) + "x" + std::to_string(t) + "/f.sql";
                const auto m = set.matches(path);
                if (m.empty() || m.front() > static_cast<std::size_t>(i)) ++failures;
                // After "/g" is appended, the last component is "g", not a ".sql" name, and in
                // literal mode no star reaches past "/", so no glob may match.
                if (set.is_match(path + "/g")) ++failures;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
}

// With a budget of 0, every new state goes over the budget, so the automaton drops everything and
// rebuilds from the current set on nearly every step.
TEST(GlobTest, AutomatonRebuildsWithinItsMemoryBudget) {
    // A budget so small that every new step drops the automaton and starts again
    // gives the same answers as the default budget.
    const std::string patterns[] = {"*a*b*c", "**/x/*.sql", "{a,b}*[!c]?", "a/**/b/**", "\xc3\xa9*"};
    const std::string paths[] = {"aXbYc", "xxabcxx", "q/x/y.sql", "x/y.sql", "ab/cd", "bbbd",
                                 "a/b", "a/p/b/q/r", "a/b/", "\xc3\xa9t\xc3\xa9", "", "\x80"};
    std::vector<Glob> globs;
    for (const auto& pattern : patterns) globs.push_back(must(pattern, true));
    std::vector<const detail::Fragment*> fragments;
    for (const auto& g : globs) fragments.push_back(&detail::fragment_of(g));
    // tiny is linked from the globs in the same order as the set, so its accepted pattern indices
    // line up with set.matches.
    detail::Automaton tiny(detail::link(fragments), 0);
    const GlobSet set = GlobSet::build(globs).value();
    for (int round = 0; round < 2; ++round)
        for (const auto& path : paths) {
            std::vector<std::size_t> got;
            // Only the accepted list is compared; run's return value is ignored. The paths include
            // the empty one and a lone ill-formed byte.
            tiny.run(path, &got);
            EXPECT_EQ(got, set.matches(path)) << path;
        }
}

// An independent oracle: the same semantics written as an ECMAScript regex, over an
// alphabet where characters and bytes coincide.
std::string escape(char c) {
    // Escaping "-" makes it literal inside a class too, so a translated class body cannot hold a
    // range. The random patterns below use only "[ab]" and "[!a]".
    const std::string special = ".*+?()[]{}|^$\\-";
    return special.find(c) == std::string::npos ? std::string(1, c) : std::string("\\") + c;
}

std::string to_regex(const std::string& glob, bool literal) {
    // "[\s\S]" is used because "." in ECMAScript does not match line terminators, and glob
    // characters here should match every byte.
    const std::string any = literal ? "[^/]" : "[\\s\\S]";
    std::string out;
    bool in_group = false;
    std::vector<std::string> alts;
    std::string* cur = &out;
    for (std::size_t i = 0; i < glob.size(); ++i) {
        const char c = glob[i];
        if (c == '*') {
            // run counts consecutive stars. starts means the run opens a component or a group
            // alternative; ends means it closes the pattern or an alternative.
            std::size_t run = 1;
            while (i + run < glob.size() && glob[i + run] == '*') ++run;
            const std::size_t j = i + run;
            const bool starts = i == 0 || glob[i - 1] == '/' || (in_group && (glob[i - 1] == '{' || glob[i - 1] == ','));
            const bool ends = j == glob.size() || (in_group && (glob[j] == ',' || glob[j] == '}'));
            const bool slash = j < glob.size() && glob[j] == '/';
            if (run == 2 && starts && slash) {
                *cur += "(?:[\\s\\S]*/)?";
                i = j;
            } else if (run == 2 && starts && ends) {
                *cur += "[\\s\\S]*";
                i = j - 1;
            } else {
                *cur += any + "*";  // any other run of stars is one star
                i = j - 1;
            }
        } else if (c == '?') {
            *cur += any;
        } else if (c == '[') {
            // An optional "!" or "^" negates the class. The first body character is taken even if
            // it is "]", matching "[]]". In literal mode, the "(?!/)" lookahead keeps any class,
            // negated or not, from matching "/".
            std::size_t j = i + 1;
            bool neg = false;
            if (glob[j] == '!' || glob[j] == '^') neg = true, ++j;
            std::string body;
            bool first = true;
            while (first || glob[j] != ']') {
                first = false;
                body += escape(glob[j]);
                ++j;
            }
            *cur += std::string(literal ? "(?!/)" : "") + (neg ? "[^" : "[") + body + "]";
            i = j;
        } else if (c == '{') {
            in_group = true;
            alts.assign(1, "");
            cur = &alts.back();
        } else if (c == ',' && in_group) {
            alts.emplace_back();
            cur = &alts.back();
        } else if (c == '}' && in_group) {
            // Empty alternatives are dropped. A group with none kept becomes "(?:)", which matches
            // the empty text, as "x{,}y" matching "xy" requires.
            in_group = false;
            std::string group = "(?:";
            bool any_kept = false;
            for (const auto& a : alts)
                if (!a.empty()) group += std::string(any_kept ? "|" : "") + a, any_kept = true;
            out += group + ")";
            cur = &out;
        } else {
            *cur += escape(c);
        }
    }
    return out;
}

// Patterns join 1 to 6 random atoms with at most one open group, which is closed at the end. Paths
// are up to 7 characters over "a", "b", "/" and ".".
TEST(GlobTest, AgreesWithARegexOracleOnRandomInputs) {
    std::mt19937 rng(20240611);
    const std::string pattern_atoms[] = {"a", "b", "/", ".", "*", "?", "[ab]", "[!a]", "**/", "/**/"};
    const char path_chars[] = {'a', 'b', '/', '.'};
    int compared = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string pattern;
        const int atoms = 1 + static_cast<int>(rng() % 6);
        bool group_open = false;
        for (int k = 0; k < atoms; ++k) {
            // A pick of 10 to 12 that does not fit the current group state adds nothing, so a
            // pattern may end up empty.
            const unsigned pick = rng() % 13;
            if (pick < 10) pattern += pattern_atoms[pick];
            else if (pick == 10 && !group_open) pattern += "{", group_open = true;
            else if (pick == 11 && group_open) pattern += ",";
            else if (pick == 12 && group_open) pattern += "}", group_open = false;
        }
        if (group_open) pattern += "}";
        const bool literal = rng() % 2;
        auto compiled = Glob::compile(pattern, Options{literal});
        ASSERT_TRUE(compiled.ok()) << pattern << ": " << compiled.error();
        // One regex per pattern serves all 20 of its paths.
        const std::regex oracle(to_regex(pattern, literal));
        for (int p = 0; p < 20; ++p) {
            std::string path;
            const int len = static_cast<int>(rng() % 8);
            for (int k = 0; k < len; ++k) path += path_chars[rng() % 4];
            ASSERT_EQ(compiled->is_match(path), std::regex_match(path, oracle))
                << "pattern '" << pattern << "' path '" << path << "' literal " << literal;
            ++compared;
        }
    }
    // 3000 rounds of 20 paths give 60000 comparisons when every loop runs, well above the bound.
    EXPECT_GT(compared, 20000);
}

// A glob's first runs step through its states directly and later ones use its built
// automaton: both must give the same answer for every pattern and path, non-ASCII
// characters, ill-formed bytes, classes, groups and both separator modes included.
TEST(GlobTest, DirectRunsAgreeWithTheAutomaton) {
    std::mt19937 rng(20261213);
    const std::string atoms[] = {"a", "b", "/", ".", "*", "?", "**", "**/", "/**", "/**/", "[ab]", "[!a]", "[a-c/]",
                                 "[^b]", "{a,b/c}", "{,x}", "\xc3\xa9", "[\xc3\xa9-\xc3\xbf]", "x1"};
    const std::string path_parts[] = {"a", "b", "c", "/", ".", "x1", "\xc3\xa9", "\xc3\xbe", "\xff", "\xc3"};
    int compared = 0;
    for (int round = 0; round < 2000; ++round) {
        std::string pattern;
        const int count = 1 + static_cast<int>(rng() % 7);
        for (int k = 0; k < count; ++k) pattern += atoms[rng() % std::size(atoms)];
        const bool literal = rng() % 2;
        auto compiled = Glob::compile(pattern, Options{literal});
        // Patterns that compile refuses are skipped, so that check is left to other tests.
        if (!compiled.ok()) continue;
        // Asking a set which globs match always runs its built automaton.
        const GlobSet built = GlobSet::build(std::span<const Glob>(&*compiled, 1)).value();
        for (int p = 0; p < 15; ++p) {
            std::string path;
            const int len = static_cast<int>(rng() % 9);
            for (int k = 0; k < len; ++k) path += path_parts[rng() % std::size(path_parts)];
            const std::optional<bool> direct = detail::simulate(detail::fragment_of(*compiled), path);
            // Seven atoms at most keep every fragment within kSimulatedStates, so a direct run
            // must always give an answer.
            ASSERT_TRUE(direct.has_value()) << pattern;
            // Four answers must agree: the direct run, the set's automaton, the glob's own
            // is_match and the set's is_match.
            ASSERT_EQ(*direct, !built.matches(path).empty())
                << "pattern '" << pattern << "' path '" << path << "' literal " << literal;
            ASSERT_EQ(compiled->is_match(path), *direct) << "pattern '" << pattern << "' path '" << path << "'";
            ASSERT_EQ(built.is_match(path), *direct) << "pattern '" << pattern << "' path '" << path << "'";
            ++compared;
        }
    }
    EXPECT_GT(compared, 20000);
    // Too many states to step through directly: the automaton answers from the first run.
    const Glob long_glob = must(std::string(300, 'a'));
    EXPECT_FALSE(detail::simulate(detail::fragment_of(long_glob), "a").has_value());
    EXPECT_TRUE(long_glob.is_match(std::string(300, 'a')));
    EXPECT_FALSE(long_glob.is_match(std::string(299, 'a')));
}

// A large set narrows its globs down before matching; its answer is still "some glob
// matches", for every kind of glob it files (plain last components, leading folders,
// endings, plain components anywhere) and those it leaves to the automaton, in both
// separator modes.
TEST(GlobTest, LargeSetsAgreeWithTheirGlobs) {
    std::mt19937 rng(20261212);
    const std::string atoms[] = {"a", "b", "ab", "/", ".", ".sql", "*", "?", "**", "**/", "/**", "[ab]", "{a,b/c}"};
    const char path_chars[] = {'a', 'b', 'c', '/', '.'};
    for (int round = 0; round < 200; ++round) {
        // Rounds alternate separator mode; within a round, every glob uses the same mode.
        const bool literal = round % 2;
        std::vector<Glob> globs;
        for (int g = 0; g < 40; ++g) {
            std::string pattern;
            const int count = 1 + static_cast<int>(rng() % 6);
            for (int k = 0; k < count; ++k) pattern += atoms[rng() % std::size(atoms)];
            auto compiled = Glob::compile(pattern, Options{literal});
            if (compiled.ok()) globs.push_back(std::move(compiled).value());
        }
        // At least 16 globs must compile, meeting kIndexedSetMinimum, so every round's set is
        // indexed.
        ASSERT_GE(globs.size(), 16u);
        const GlobSet set = GlobSet::build(globs).value();
        for (int p = 0; p < 100; ++p) {
            std::string path;
            const int len = static_cast<int>(rng() % 12);
            for (int k = 0; k < len; ++k) path += path_chars[rng() % std::size(path_chars)];
            bool any = false;
            // The reference answer is the union of each glob's own is_match.
            for (const Glob& glob : globs) any = any || glob.is_match(path);
            ASSERT_EQ(set.is_match(path), any) << "path '" << path << "' round " << round;
            // is_match and a non-empty matches must agree, whichever path through the index each
            // one takes.
            ASSERT_EQ(set.is_match(path), !set.matches(path).empty()) << path;
        }
    }
    // Families that share a folder, a name or an ending, mixed.
    std::vector<Glob> family;
    // Six globs per number make 1800 in all, each kind offering a different plain piece to file
    // under: a last component, leading folders, an ending, or a folder after "**".
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        family.push_back(must("**/model_" + n + ".sql", true));
        family.push_back(must("models/d" + n + "/**", true));
        family.push_back(must("models/**/*_" + n + ".sql", true));
        family.push_back(must("**/x" + n + "?.yml", true));
        // Told apart only by a plain folder after "**".
        family.push_back(must("**/f" + n + "/**/*.sql", true));
        // Even-numbered globs use literal separators and odd ones do not, so one index holds both
        // modes.
        family.push_back(must("models/**/o" + n + "x/**", i % 2 == 0));
    }
    const GlobSet set = GlobSet::build(family).value();
    for (const auto& [path, expected] : std::vector<std::pair<std::string, bool>>{
             {"model_7.sql", true}, {"a/b/model_299.sql", true}, {"a/b/model_300.sql", false},
             {"models/d12/x/y.txt", true}, {"models/d12", false}, {"models/d300/x", false},
             {"models/a/b/q_42.sql", true}, {"other/q_42.sql", false}, {"models/q_42.sq", false},
             {"c/x12a.yml", true}, {"c/x12/a.yml", false}, {"c/x12ab.yml", false},
             {"f7/m.sql", true}, {"a/f7/b/c/m.sql", true}, {"a/f7.sql", false}, {"a/f7x/m.sql", false},
             {"a/f7/m.yml", false}, {"models/o8x/a/b", true}, {"models/a/o8x/b", true}, {"other/o8x/b", false},
             {"models/o9x/a", true}}) {
        EXPECT_EQ(set.is_match(path), expected) << path;
    }
    // These paths have no fixed expected answer; the set must agree with the union of its globs.
    // For example, "models/o8x" has nothing after "o8x".
    for (const std::string path : {"models/o8x", "models/o9x", "f7", "models/f7/o8x", "o8x/f7/m.sql", "models/a/o9x"}) {
        bool any = false;
        for (const Glob& glob : family) any = any || glob.is_match(path);
        EXPECT_EQ(set.is_match(path), any) << path;
    }
}

}  // namespace
}  // namespace vesk::glob
