#include "platform/base/echo.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace vesk {
namespace {

TEST(Echo, RepeatsUpToItsBoundAndCountsTheRest) {
    const std::string bound(kEchoBytes, 'a');
    const std::string e_acute = "\xC3\xA9";      // two bytes
    const std::string snowman = "\xE2\x98\x83";  // three bytes
    const std::string nul("a\0b\0", 4);
    constexpr EchoForm escaped{.nul = NulForm::Escaped};
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
        EchoForm form = {};
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"short", "models/a.sql", "models/a.sql"},
        {"a 600-byte text is whole", std::string(600, 's'), std::string(600, 's')},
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
        // Bytes that are no UTF-8 are repeated as they are; only the bound moves.
        {"stray continuation bytes", std::string(kEchoBytes + 4, '\x80'),
         std::string(kEchoBytes - 3, '\x80') + "... (7 more bytes)"},
        {"NUL bytes stay", nul, nul},
        {"NUL bytes written \\0 when asked", nul, "a\\0b\\0", escaped},
        {"a written backslash-zero stays", "a\\0", "a\\0", escaped},
        {"NUL past the bound is not shown", bound + std::string("\0", 1), bound + "... (1 more byte)", escaped},
        {"a bound of the caller's", std::string(300, 'w'), std::string(256, 'w') + "... (44 more bytes)", {.bound = 256}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(echo(c.text, c.form), c.shown) << c.name;
        std::string appended = "<";
        append_echo(appended, c.text, c.form);
        EXPECT_EQ(appended, "<" + c.shown) << c.name;
    }
}

// A list is joined only as far as it is shown, and the count covers every item left out.
TEST(Echo, JoinedListCountsWhatItDoesNotJoin) {
    const std::string long_item(2 * kEchoBytes, 'k');
    const std::vector<std::string_view> several = {"a", "b", std::string_view("n\0l", 3)};
    EXPECT_EQ(echo_joined(several, ", "), std::string("a, b, n\0l", 9));
    EXPECT_EQ(echo_joined({}, ", "), "");
    const std::vector<std::string_view> long_in_the_middle = {"a", long_item, "b"};
    EXPECT_EQ(echo_joined(long_in_the_middle, ", "),
              "a, " + std::string(kEchoBytes - 3, 'k') + "... (" + std::to_string(kEchoBytes + 6) + " more bytes)");
    const std::vector<std::string_view> many(3000, "xy");
    const std::string all = [] {
        std::string text;
        for (int i = 0; i < 3000; ++i) text += i ? ", xy" : "xy";
        return text;
    }();
    EXPECT_EQ(echo_joined(many, ", "), echo(all));
}

}  // namespace
}  // namespace vesk
