#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstdint>
#include <string>

#include "platform/unicode/printable.hpp"
#include "platform/unicode/utf8.hpp"
#include "platform/unicode/white_space.hpp"

namespace vesk::unicode {
namespace {

using namespace std::string_literals;

TEST(Utf8Test, DecodesWellFormedAndSplitsIllFormedIntoMaximalSubparts) {
    struct Case {
        std::string bytes;
        char32_t code_point;
        std::size_t length;
        bool valid;
    };
    const Case cases[] = {
        {"a", U'a', 1, true},
        {"\0"s, 0, 1, true},
        {"\x7f", 0x7F, 1, true},
        {"\xc2\x80", 0x80, 2, true},
        {"\xdf\xbf", 0x7FF, 2, true},
        {"\xe0\xa0\x80", 0x800, 3, true},
        {"\xef\xbf\xbf", 0xFFFF, 3, true},
        {"\xf0\x90\x80\x80", 0x10000, 4, true},
        {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4, true},
        // Lone continuation, overlong leads and bytes that never occur: one byte.
        {"\x80", 0xFFFD, 1, false},
        {"\xc0\x80", 0xFFFD, 1, false},
        {"\xc1\xbf", 0xFFFD, 1, false},
        {"\xf5\x80\x80\x80", 0xFFFD, 1, false},
        {"\xff", 0xFFFD, 1, false},
        // Overlong three- and four-byte forms, surrogates and values above U+10FFFF
        // fail on their second byte.
        {"\xe0\x9f\xbf", 0xFFFD, 1, false},
        {"\xed\xa0\x80", 0xFFFD, 1, false},
        {"\xf0\x8f\xbf\xbf", 0xFFFD, 1, false},
        {"\xf4\x90\x80\x80", 0xFFFD, 1, false},
        // Truncated sequences consume the valid prefix.
        {"\xe2\x82", 0xFFFD, 2, false},
        {"\xe2\x82z", 0xFFFD, 2, false},
        {"\xf0\x9f\x98", 0xFFFD, 3, false},
        {"\xc3", 0xFFFD, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const Decoded d = decode_utf8(c.bytes, 0);
        EXPECT_EQ(std::uint32_t(d.code_point), std::uint32_t(c.code_point));
        EXPECT_EQ(d.length, c.length);
        EXPECT_EQ(d.valid, c.valid);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid && c.length == c.bytes.size());
    }
}

TEST(Utf8Test, CountsCharactersNotBytes) {
    EXPECT_EQ(count_characters(""), 0u);
    EXPECT_EQ(count_characters("abc"), 3u);
    EXPECT_EQ(count_characters("\xc3\xa9t\xc3\xa9"), 3u);      // été
    EXPECT_EQ(count_characters("\xf0\x9f\x98\x80!"), 2u);      // emoji, !
    EXPECT_EQ(count_characters("\xe2\x82" "a\x80"), 3u);        // truncated, a, stray
}

TEST(Utf8Test, DecodesBackwards) {
    const std::string text = "a\xc3\xa9\xf0\x9f\x98\x80";
    Decoded d = decode_utf8_before(text, text.size());
    EXPECT_TRUE(d.valid);
    EXPECT_EQ(std::uint32_t(d.code_point), 0x1F600u);
    EXPECT_EQ(d.length, 4u);
    d = decode_utf8_before(text, 3);
    EXPECT_EQ(std::uint32_t(d.code_point), 0xE9u);
    d = decode_utf8_before(text, 1);
    EXPECT_EQ(std::uint32_t(d.code_point), std::uint32_t('a'));
    const std::string broken = "a\x80\x80\x80\x80";
    d = decode_utf8_before(broken, broken.size());
    EXPECT_FALSE(d.valid);
    EXPECT_EQ(d.length, 1u);
}

TEST(Utf8Test, AppendRoundTripsEveryScalarValue) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string s;
        append_utf8(s, c);
        const Decoded d = decode_utf8(s, 0);
        ASSERT_TRUE(d.valid) << std::hex << std::uint32_t(c);
        ASSERT_EQ(std::uint32_t(d.code_point), std::uint32_t(c));
        ASSERT_EQ(d.length, s.size());
    }
    std::string s;
    append_utf8(s, 0xD800);
    EXPECT_EQ(s, "\xef\xbf\xbd");
}

TEST(WhiteSpaceTest, MatchesTheUnicodeProperty) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        ASSERT_EQ(is_white_space(c), u_isUWhiteSpace(static_cast<UChar32>(c)) != 0) << std::hex << std::uint32_t(c);
}

TEST(WhiteSpaceTest, BlankAndTrim) {
    struct Case {
        std::string text;
        bool blank;
        std::string trimmed;
    };
    const Case cases[] = {
        {"", true, ""},
        {" \t\r\n\v\f", true, ""},
        {"\xc2\x85\xc2\xa0\xe1\x9a\x80\xe2\x80\x80\xe2\x80\x8a\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\x9f\xe3\x80\x80", true, ""},
        {" a ", false, "a"},
        {"\xe3\x80\x80" "a b\xc2\xa0", false, "a b"},
        // Zero-width space and the byte-order mark are not White_Space.
        {"\xe2\x80\x8b", false, "\xe2\x80\x8b"},
        {"\xef\xbb\xbf", false, "\xef\xbb\xbf"},
        {"\0"s, false, "\0"s},
        // Ill-formed bytes stop trimming and are not blank.
        {" \x80 ", false, "\x80"},
        {"\xc2", false, "\xc2"},
        {"a\xe2\x80", false, "a\xe2\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(is_blank(c.text), c.blank);
        EXPECT_EQ(trim_white_space(c.text), c.trimmed);
    }
}

TEST(PrintableTest, QuotesWithDebugEscapes) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"plain text", R"("plain text")"},
        {"it's", R"("it's")"},
        {R"(a"b\c)", R"("a\"b\\c")"},
        {"\t\r\n"s + '\0', R"("\t\r\n\0")"},
        {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
        {"\xc2\x85", R"("\u{85}")"},                    // next line (Cc)
        {"\xc2\xa0", R"("\u{a0}")"},                    // no-break space (Zs)
        {"\xe2\x80\xa8", R"("\u{2028}")"},              // line separator
        {"\xe2\x80\x8b", R"("\u{200b}")"},              // zero-width space (Cf)
        {"\xef\xbb\xbf", R"("\u{feff}")"},              // byte-order mark (Cf)
        {"e\xcc\x81", R"("e\u{301}")"},                 // combining acute accent
        {"\xee\x80\x80", R"("\u{e000}")"},              // private use
        {"\xf3\xa0\x80\x81", R"("\u{e0001}")"},         // language tag (Cf)
        {"\xcd\xb8", R"("\u{378}")"},                   // unassigned
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
        {"/", R"("/")"},
        {"a\x80z", "\"a\xef\xbf\xbdz\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(debug_quoted(c.text), c.quoted);
    }
}

}  // namespace
}  // namespace vesk::unicode
