/*
 * Tests the JSON writer and the message helpers against exact expected text. Floats must use the
 * shortest digits that read back to the same double, and non-finite values become null. Strings
 * get escaped text, and the precomputed sizes must match the bytes actually written. The in-place
 * writers must stay inside the room they promise. Whole values are written in stored or sorted key
 * order, including trees too deep to recurse over. Last come the wording of value descriptions and
 * field or variant lists.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/json/messages.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/writer.hpp"

namespace vesk::json {
namespace {

// How write_string escapes one byte that needs it.
std::string escaped_byte(char c) {
    switch (c) {
        case '"': return "\\\"";
        case '\\': return "\\\\";
        case '\n': return "\\n";
        case '\x01': return "\\u0001";
        case '\x1f': return "\\u001f";
        case '\0': return "\\u0000";
        default: return std::string(1, c);
    }
}

// Writes into a fresh string so each case sees only its own output.
std::string f64(double v) {
    std::string out;
    write_f64(out, v);
    return out;
}

TEST(Writer, FloatForm) {
    struct Case {
        double value;
        std::string_view text;
    };
    // The cases pin where decimal form gives way to exponent form: 0.00001 stays decimal but
    // 0.000001 becomes 1e-6, and 1e15 stays decimal but 1e16 becomes 1e+16. Decimal form always
    // keeps a fractional digit, as in "100.0".
    const Case cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.5, "0.5"},
        {100.0, "100.0"},
        {0.00001, "0.00001"},
        {-0.000025, "-0.000025"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {1e15, "1000000000000000.0"},
        {1234567890123456.7, "1234567890123456.8"},
        {1e16, "1e+16"},
        {1.25e21, "1.25e+21"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123456.789, "123456.789"},
        {18446744073709551616.0, "1.8446744073709552e+19"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    // Streaming the double into the failure message shows which case failed.
    for (const Case& c : cases) EXPECT_EQ(f64(c.value), c.text) << c.value;
}

TEST(Writer, FloatsReadBackToTheSameDouble) {
    // 9007199254740993.0 is not representable and rounds to a neighbouring double before the test
    // runs. 123e-310 lies below the normal range, so subnormals must round-trip too.
    const double samples[] = {0.1, 1.0 / 3, 2.0 / 3 * 1e-5, 6.02214076e23, 9007199254740993.0, 1e-300, 123e-310};
    for (double d : samples) {
        auto v = parse_value(f64(d));
        ASSERT_TRUE(v.ok()) << f64(d);
        EXPECT_EQ(v->as_f64(), d) << f64(d);
    }
}

TEST(Writer, EscapeTable) {
    std::string all;
    // All 32 control bytes, then quote, backslash, slash, 0x7F and multi-byte UTF-8. The expected
    // text shows that only quote, backslash and bytes below 0x20 are escaped, with short forms for
    // \b \t \n \f \r.
    for (int c = 0; c < 0x20; ++c) all.push_back(static_cast<char>(c));
    all += "\"\\/\x7f\xC3\xA9\xF0\x9F\x98\x80";
    std::string out;
    write_string(out, all);
    EXPECT_EQ(out,
              "\"\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r\\u000e\\u000f"
              "\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019\\u001a\\u001b\\u001c\\u001d"
              "\\u001e\\u001f\\\"\\\\/\x7f\xC3\xA9\xF0\x9F\x98\x80\"");
    // The escapes read back to the same text.
    EXPECT_EQ(parse_value(out)->as_string(), all);
}

// Each byte that needs escaping, at every place of texts from 0 to 40 bytes (so that it
// falls in a 16-byte block, in an 8-byte word and in the bytes after them), among bytes
// that do not (including 0x7F and UTF-8): the escape is found where it is, and the
// size of what is written is known before writing it.
TEST(Writer, EscapesFoundAtEveryPlaceAndSizedBeforehand) {
    // Built with explicit lengths because an embedded NUL would end a C string literal early.
    const std::string specials = std::string("\"\\\x01\x1f\n", 5) + std::string(1, '\0');
    const std::string plain = "a/\x7f\xc3\xa9 z~!";
    for (std::size_t length = 0; length <= 40; ++length) {
        std::string text;
        // Cycling the plain bytes can cut a multi-byte sequence at the end; the writer still
        // copies those bytes unchanged.
        for (std::size_t i = 0; i < length; ++i) text += plain[i % plain.size()];
        std::string written;
        write_string(written, text);
        EXPECT_EQ(written, "\"" + text + "\"");
        // The size is computed from the text alone and must equal the bytes write_string produces.
        EXPECT_EQ(written_string_size(text), written.size());
        for (std::size_t at = 0; at < length; ++at)
            for (const char special : specials) {
                std::string with = text;
                with[at] = special;
                std::string out;
                write_string(out, with);
                // The expected output is assembled from three writes. For example, "a\"b" with the
                // special at 1 gives the prefix "\"a\"" with its closing quote popped. Then comes
                // the escape \\\", then the rest "\"b\"" without its opening quote, giving
                // "\"a\\\"b\"".
                std::string expected;
                write_string(expected, with.substr(0, at));
                expected.pop_back();
                expected += escaped_byte(special);
                std::string rest;
                write_string(rest, with.substr(at + 1));
                expected += rest.substr(1);
                EXPECT_EQ(out, expected) << length << " " << at;
                EXPECT_EQ(written_string_size(with), out.size());
            }
    }
    // Values on either side of each digit-count boundary, plus the 20-digit maximum.
    for (const std::uint64_t v : {0ull, 9ull, 10ull, 99ull, 100ull, 18446744073709551615ull}) {
        std::string out;
        write_u64(out, v);
        EXPECT_EQ(written_u64_size(v), out.size());
    }
}

// The writers into a buffer of one's own give write_string's bytes for texts with
// escapes at every density, never touch the buffer beyond the room they are promised
// (6 bytes a text byte, and the quotes), and a text cut anywhere and escaped piece by
// piece gives the same bytes as the whole.
TEST(Writer, WritingInPlaceMatchesAppending) {
    // The first 7 bytes need escaping, NUL included (hence the explicit length); the rest do not.
    const std::string alphabet = std::string("\"\\\x01\x1f\n\t\0", 7) + "ab/\x7f\xc3\xa9 ";
    std::uint32_t seed = 12345;
    // A fixed-seed linear congruential generator makes every round reproducible; the shift drops
    // its weak low bits.
    const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 3000; ++round) {
        const std::size_t length = next() % 90;
        const std::uint32_t escapes_in_8 = next() % 9;  // how often a byte needs escaping
        std::string text;
        for (std::size_t i = 0; i < length; ++i)
            text += next() % 8 < escapes_in_8 ? alphabet[next() % 7] : alphabet[7 + next() % (alphabet.size() - 7)];
        std::string expected;
        write_string(expected, text);

        constexpr char kGuard = '#';
        // Six bytes per text byte covers the longest escape, plus 2 for the quotes. The 32 spare
        // guard bytes catch writes past that: a 10-byte text is promised 62 bytes in a 94-byte
        // buffer.
        std::string room(6 * text.size() + 2 + 32, kGuard);
        char* end = write_string_at(room.data(), text);
        EXPECT_EQ(std::string_view(room.data(), static_cast<std::size_t>(end - room.data())), expected) << round;
        EXPECT_EQ(room.find_first_not_of(kGuard, 6 * text.size() + 2), std::string::npos) << round;

        // write_escaped_at writes no quotes, so they are added by hand. Splitting at any point
        // from 0 to length must not change the escaping.
        const std::size_t cut = length == 0 ? 0 : next() % (length + 1);
        // No spare bytes here: the pieces must fit exactly in the promised room.
        std::string pieces(6 * text.size() + 2, kGuard);
        char* at = pieces.data();
        *at++ = '"';
        at = write_escaped_at(at, std::string_view(text).substr(0, cut));
        at = write_escaped_at(at, std::string_view(text).substr(cut));
        *at++ = '"';
        EXPECT_EQ(std::string_view(pieces.data(), static_cast<std::size_t>(at - pieces.data())), expected) << round;
    }
}

TEST(Writer, CompactValueInStoredOrder) {
    // Keys are out of order and include the empty key. to_string must keep stored order, while
    // Sorted reorders every level, putting "" first.
    const std::string text = R"({"z":[1,-2,2.5,"s",true,false,null,{},[]],"a":{"y":{"x":[[]]}},"":0})";
    auto v = parse_value(text);
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(to_string(*v), text);
    std::string sorted;
    write_value(sorted, *v, KeyOrder::Sorted);
    EXPECT_EQ(sorted, R"({"":0,"a":{"y":{"x":[[]]}},"z":[1,-2,2.5,"s",true,false,null,{},[]]})");
}

TEST(Writer, DeepTreesAreWrittenAndDroppedWithoutRecursion) {
    // Far deeper than anything the reader builds.
    Value root = Value::array();
    Value* cur = &root;
    // 200000 nested arrays; writing them and letting root and obj go out of scope must not exhaust
    // the call stack.
    for (int i = 0; i < 200000; ++i) {
        cur->as_array().push_back(Value::array());
        cur = &cur->as_array().back();
    }
    std::string out;
    write_value(out, root);
    // Each of the 200001 arrays contributes one "[" and one "]".
    EXPECT_EQ(out.size(), 2u * 200001);
    Value obj = Value::object();
    cur = &obj;
    // insert_or_assign returns the stored value, so each new object is nested inside the last.
    for (int i = 0; i < 200000; ++i) cur = &cur->as_object().insert_or_assign("k", Value::object());
}

TEST(Writer, FlushSinkReceivesEverything) {
    Array a;
    for (int i = 0; i < 10000; ++i) a.push_back(Value("item " + std::to_string(i)));
    const Value v(std::move(a));
    std::string collected;
    FlushSink sink{&collected, [](void* ctx, std::string& buf) {
                       *static_cast<std::string*>(ctx) += buf;
                       buf.clear();
                   },
                   1000};
    std::string out;
    write_value(out, v, KeyOrder::Stored, &sink);
    collected += out;
    EXPECT_EQ(collected, to_string(v));
}

// Unlike write_f64, descriptions never use exponent form: 1e16 and 1.5e-7 are spelled out in full,
// and 2^64 shows its shortest digits padded with zeros.
TEST(Messages, ValueDescriptions) {
    EXPECT_EQ(describe_number(Number::from_u64(5)), "integer `5`");
    EXPECT_EQ(describe_number(Number::from_i64(-1)), "integer `-1`");
    EXPECT_EQ(describe_number(Number::from_f64(1.5)), "floating point `1.5`");
    EXPECT_EQ(describe_number(Number::from_f64(-0.0)), "floating point `-0.0`");
    EXPECT_EQ(describe_number(Number::from_f64(1000)), "floating point `1000.0`");
    EXPECT_EQ(describe_number(Number::from_f64(1e16)), "floating point `10000000000000000.0`");
    EXPECT_EQ(describe_number(Number::from_f64(1.5e-7)), "floating point `0.00000015`");
    EXPECT_EQ(describe_number(Number::from_f64(18446744073709551616.0)), "floating point `18446744073709552000.0`");
    // Values that are not finite never come from JSON text, but a tree built from TOML
    // can hold them.
    EXPECT_EQ(describe_number(Number::from_f64(std::numeric_limits<double>::infinity())), "floating point `inf`");
    EXPECT_EQ(describe_number(Number::from_f64(-std::numeric_limits<double>::infinity())), "floating point `-inf`");
    EXPECT_EQ(describe_number(Number::from_f64(std::numeric_limits<double>::quiet_NaN())), "floating point `NaN`");
    EXPECT_EQ(describe_value(Value::f64(-std::numeric_limits<double>::infinity())), "floating point `-inf`");
    EXPECT_EQ(describe_bool(true), "boolean `true`");
    EXPECT_EQ(describe_string("a\"b\\c\n\t\r\x01 \xC3\xA9\xCC\x81'"), "string \"a\\\"b\\\\c\\n\\t\\r\\u{1} \xC3\xA9\\u{301}'\"");
    EXPECT_EQ(describe_value(Value()), "null");
    EXPECT_EQ(describe_value(Value::array()), "sequence");
    EXPECT_EQ(describe_value(Value::object()), "map");
}

// The wording depends on the count: one name alone, two joined by "or", three or more as "one of"
// a comma list, and none as "there are no fields/variants".
TEST(Messages, NameLists) {
    const std::string_view one[] = {"name"};
    const std::string_view two[] = {"paths", "reason"};
    const std::string_view three[] = {"rule", "path", "reason"};
    EXPECT_EQ(unknown_field("x", one), "unknown field `x`, expected `name`");
    EXPECT_EQ(unknown_field("x", two), "unknown field `x`, expected `paths` or `reason`");
    EXPECT_EQ(unknown_field("code", three), "unknown field `code`, expected one of `rule`, `path`, `reason`");
    EXPECT_EQ(unknown_variant("x", std::span<const std::string_view>()), "unknown variant `x`, there are no variants");
    EXPECT_EQ(unknown_variant("y", two), "unknown variant `y`, expected `paths` or `reason`");
    EXPECT_EQ(unknown_field("x", std::span<const std::string_view>()), "unknown field `x`, there are no fields");
    EXPECT_EQ(invalid_type("null", "a string"), "invalid type: null, expected a string");
    EXPECT_EQ(invalid_value("integer `-1`", "u32"), "invalid value: integer `-1`, expected u32");
    EXPECT_EQ(struct_with_elements("ScopeEnumMember", 1), "struct ScopeEnumMember with 1 element");
    EXPECT_EQ(struct_with_elements("Fault", 6), "struct Fault with 6 elements");
}

}  // namespace
}  // namespace vesk::json
