#include "platform/base/echo.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace vesk {
namespace {

TEST(Echo, QuotesAtMostItsBoundAndCountsTheRest) {
    const std::string bound(kEchoBytes, 'a');
    const std::string e_acute = "\xC3\xA9";      // two bytes
    const std::string snowman = "\xE2\x98\x83";  // three bytes
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"short", "models/a.sql", "models/a.sql"},
        {"exactly the bound", bound, bound},
        {"one byte over", bound + "b", bound + "... (1 more byte)"},
        {"far over", bound + std::string(1'000'000, 'b'), bound + "... (1000000 more bytes)"},
        // A character the bound would cut in two is left out whole.
        {"two-byte character across the bound", std::string(kEchoBytes - 1, 'a') + e_acute + "z",
         std::string(kEchoBytes - 1, 'a') + "... (3 more bytes)"},
        {"three-byte character across the bound", std::string(kEchoBytes - 2, 'a') + snowman + "z",
         std::string(kEchoBytes - 2, 'a') + "... (4 more bytes)"},
        {"character ending at the bound", std::string(kEchoBytes - 2, 'a') + e_acute + "z",
         std::string(kEchoBytes - 2, 'a') + e_acute + "... (1 more byte)"},
        // Bytes that are no UTF-8 are quoted as they are; only the bound moves.
        {"stray continuation bytes", std::string(kEchoBytes + 4, '\x80'),
         std::string(kEchoBytes - 3, '\x80') + "... (7 more bytes)"},
        {"NUL bytes", std::string("a\0b\0", 4), "a\\0b\\0"},
        {"NUL past the bound is not shown", bound + std::string("\0", 1), bound + "... (1 more byte)"},
        {"a written backslash-zero stays", "a\\0", "a\\0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(echo(c.text), c.shown) << c.name;
        std::string appended = "<";
        append_echo(appended, c.text);
        EXPECT_EQ(appended, "<" + c.shown) << c.name;
    }
}

TEST(Echo, CutGivesTheHeadAndTheCount) {
    const std::string text = std::string(kEchoBytes, 'x') + "tail";
    const EchoCut cut = cut_for_echo(text);
    EXPECT_EQ(cut.head, std::string(kEchoBytes, 'x'));
    EXPECT_EQ(cut.rest, 4u);
    EXPECT_EQ(cut_for_echo("short").rest, 0u);
    std::string rest;
    append_echo_rest(rest, 0);
    EXPECT_EQ(rest, "");
    append_echo_rest(rest, 2);
    EXPECT_EQ(rest, "... (2 more bytes)");
}

TEST(Echo, JoinedListIsQuotedAsItsJoinedText) {
    const std::string long_item(kEchoBytes + 10, 'k');
    const std::string nul("n\0l", 3);
    struct Case {
        const char* name;
        std::vector<std::string_view> items;
        std::string joined;
    };
    const Case cases[] = {
        {"none", {}, ""},
        {"one", {"a"}, "a"},
        {"several", {"a", "b", nul}, "a, b, " + nul},
        {"one long item", {long_item}, long_item},
        {"long after short", {"a", long_item, "b"}, "a, " + long_item + ", b"},
        {"many short", std::vector<std::string_view>(200, "xy"), [] {
             std::string all;
             for (int i = 0; i < 200; ++i) all += i ? ", xy" : "xy";
             return all;
         }()},
    };
    for (const Case& c : cases) EXPECT_EQ(echo_joined(c.items, ", "), echo(c.joined)) << c.name;
}

}  // namespace
}  // namespace vesk
