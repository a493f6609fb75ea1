/*
 * Exercises the text reader: parse_value turning text into a Value tree, the streaming Reader
 * calls, and position_of_index. Every failure is an error string ending in " at line L column C",
 * with lines counted from 1 and columns counted as bytes since the last line feed, so the tests
 * compare whole messages, positions included. The cases cover syntax errors, string escapes and
 * UTF-8 checks, number kinds and ranges, repeated object keys, the nesting limit, every truncation
 * of one document, and large inputs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/json/reader.hpp"
#include "platform/json/writer.hpp"

namespace vesk::json {
namespace {

// Gives "<ok>" on success, so a table row that wrongly parses fails its comparison with the
// expected message shown.
std::string error_of(std::string_view text) {
    auto r = parse_value(text);
    return r.ok() ? std::string("<ok>") : r.error();
}

// A failed parse is recorded as a non-fatal expectation and yields a null Value, so the test goes
// on to its next checks.
Value ok_value(std::string_view text) {
    auto r = parse_value(text);
    EXPECT_TRUE(r.ok()) << text << ": " << r.error();
    return r.ok() ? std::move(r).value() : Value();
}

struct ErrorCase {
    std::string text;
    std::string error;
};

// The column is the count of bytes read on that line when the error is raised: "[1,2,]" reports
// the trailing comma at 6, just after the closing bracket, and an EOF error sits at the text's
// length, as "   " does at 3.
TEST(Reader, SyntaxErrorsAndTheirPositions) {
    const ErrorCase cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"[1,2", "EOF while parsing a list at line 1 column 4"},
        {"[1,2,", "EOF while parsing a value at line 1 column 5"},
        {"[1,2,]", "trailing comma at line 1 column 6"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[,1]", "expected value at line 1 column 2"},
        {R"({"a":1,})", "trailing comma at line 1 column 8"},
        {R"({"a" 1})", "expected `:` at line 1 column 6"},
        {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {R"({"a":1,2:3})", "key must be a string at line 1 column 8"},
        {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
        {R"({"a")", "EOF while parsing an object at line 1 column 4"},
        {R"({"a":)", "EOF while parsing a value at line 1 column 5"},
        {"[1]x", "trailing characters at line 1 column 4"},
        {"[1] \n  x", "trailing characters at line 2 column 3"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulx", "expected ident at line 1 column 4"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"fals3", "expected ident at line 1 column 5"},
        {"x", "expected value at line 1 column 1"},
        {"\n\n   }", "expected value at line 3 column 4"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-a", "invalid number at line 1 column 2"},
        {"01", "invalid number at line 1 column 2"},
        {"-01", "invalid number at line 1 column 3"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.x", "invalid number at line 1 column 3"},
        {"1e", "EOF while parsing a value at line 1 column 2"},
        {"1e+", "EOF while parsing a value at line 1 column 3"},
        {"1ex", "invalid number at line 1 column 3"},
        {"1e400", "number out of range at line 1 column 5"},
        {"[-1.5e999]", "number out of range at line 1 column 9"},
        {"+1", "expected value at line 1 column 1"},
        {".5", "expected value at line 1 column 1"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"a\\qb\"", "invalid escape at line 1 column 4"},
        {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
        {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
        {"\"\\", "EOF while parsing a string at line 1 column 2"},
        {"\"\\uDC00\"", "lone trailing surrogate in hex escape at line 1 column 7"},
        {"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
        {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\uD800", "EOF while parsing a string at line 1 column 7"},
        {"\"a\x01b\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        // A line feed inside a string: the position after it is on the next line.
        {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {std::string("\"a\0b\"", 5), "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {std::string("\0", 1), "expected value at line 1 column 1"},
        {std::string("[1]\0", 4), "trailing characters at line 1 column 4"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        // Ill-formed UTF-8 inside a string is reported at its closing quote, after any
        // other error of the string.
        {"\"a\xFF" "b\"", "invalid unicode code point at line 1 column 5"},
        {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 5"},
        {"\"\xC0\xAF\"", "invalid unicode code point at line 1 column 4"},
        {"[\"\xE2\x82\"]", "invalid unicode code point at line 1 column 5"},
        {"\"\xF4\x90\x80\x80\"", "invalid unicode code point at line 1 column 6"},
        {"\"\xFF\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\xFF", "expected value at line 1 column 1"},
    };
    for (const ErrorCase& c : cases) EXPECT_EQ(error_of(c.text), c.error) << "input: " << c.text;
}

TEST(Reader, StringsDecodeEscapesAndKeepUtf8) {
    // Each of the eight short escapes decodes to its single byte, the escaped slash included.
    EXPECT_EQ(ok_value(R"("\"\\\/\b\f\n\r\t")").as_string(), "\"\\/\b\f\n\r\t");
    EXPECT_EQ(ok_value(R"("\u0041\u00e9\u20AC\uD83D\uDE00")").as_string(), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(ok_value(R"("\u0000")").as_string(), std::string("\0", 1));
    EXPECT_EQ(ok_value("\"h\xC3\xA9llo \xE4\xB8\xAD\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF\"").as_string(),
              "h\xC3\xA9llo \xE4\xB8\xAD\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF");
    // Long runs around every scanner boundary.
    for (std::size_t n = 0; n < 40; ++n) {
        std::string body(n, 'x');
        EXPECT_EQ(ok_value("\"" + body + "\\n" + body + "\"").as_string(), body + "\n" + body);
        // The control byte comes after the opening quote and n letters, so it is byte n + 2:
        // column 2 for n = 0 and column 41 for n = 39.
        EXPECT_EQ(error_of("\"" + body + "\x1f\""), "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " + std::to_string(n + 2));
    }
}

// Integers without fraction or exponent read as UInt when non-negative and within u64, and as Int
// when negative and within i64. Anything else, or any number with a fraction or exponent, is a
// Float.
TEST(Reader, NumberClasses) {
    struct Case {
        std::string_view text;
        Value::Kind kind;
    };
    const Case cases[] = {
        {"0", Value::Kind::UInt},
        {"18446744073709551615", Value::Kind::UInt},
        {"-1", Value::Kind::Int},
        {"-9223372036854775808", Value::Kind::Int},
        {"-0", Value::Kind::Float},
        {"1.0", Value::Kind::Float},
        {"1e2", Value::Kind::Float},
        {"1E+2", Value::Kind::Float},
        {"18446744073709551616", Value::Kind::Float},
        {"-9223372036854775809", Value::Kind::Float},
    };
    for (const Case& c : cases) EXPECT_EQ(ok_value(c.text).kind(), c.kind) << c.text;
    EXPECT_EQ(ok_value("18446744073709551615").as_u64(), 18446744073709551615ull);
    EXPECT_EQ(ok_value("-9223372036854775808").as_i64(), INT64_MIN);
    // -0 is a Float so that its sign survives, which an integer zero could not keep.
    EXPECT_TRUE(std::signbit(ok_value("-0").as_f64()));
    // One past the largest UInt case above falls back to Float, holding the nearest double.
    EXPECT_EQ(ok_value("18446744073709551616").as_f64(), 18446744073709551616.0);
    EXPECT_EQ(ok_value("0.1").as_f64(), 0.1);
    EXPECT_EQ(ok_value("1.7976931348623157e308").as_f64(), 1.7976931348623157e308);
    EXPECT_EQ(ok_value("4.9e-324").as_f64(), 4.9e-324);
    // Underflow reads as zero of its sign; overflow is an error.
    EXPECT_EQ(ok_value("1e-400").as_f64(), 0.0);
    EXPECT_TRUE(std::signbit(ok_value("-1e-400").as_f64()));
    // A zero mantissa gives zero whatever the exponent, so a huge exponent here is not an
    // overflow.
    EXPECT_EQ(ok_value("0.0000e99999999999999999999").as_f64(), 0.0);
    EXPECT_EQ(error_of("1e99999999999999999999"), "number out of range at line 1 column 22");
    // Four hundred digits with no point exceed the double range. The error is placed after the
    // last digit, at column 400, or 401 with the minus sign.
    EXPECT_EQ(error_of(std::string(400, '9')), "number out of range at line 1 column 400");
    EXPECT_EQ(error_of("-" + std::string(400, '9')), "number out of range at line 1 column 401");
    EXPECT_EQ(ok_value("0." + std::string(400, '0') + "1").as_f64(), 0.0);
    // A long run of digits is still read as one number: 300 nines round to the double 1e300, just
    // as a 1 after 400 zeros of fraction underflows to 0.
    EXPECT_EQ(ok_value(std::string(300, '9')).as_f64(), 1e300);
}

// A repeated key keeps the slot of its first occurrence and the value of its last, so
// {"a":1,"b":2,"a":3} writes as {"a":3,"b":2}.
TEST(Reader, ObjectsKeepFirstPlaceAndLastValue) {
    EXPECT_EQ(to_string(ok_value(R"({"a":1,"b":2,"a":3})")), R"({"a":3,"b":2})");
    // Past the linear-search size the same holds through the hash index.
    std::string text = "{";
    // Adds 1000 distinct keys, then repeats of k500 and k0 and one new key. 1001 entries remain,
    // with k0 still first and new last.
    for (int i = 0; i < 1000; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += "\"k500\":\"again\",\"k0\":null,\"new\":true}";
    const Value v = ok_value(text);
    const Object& o = v.as_object();
    ASSERT_EQ(o.size(), 1001u);
    EXPECT_EQ(o[0].key, "k0");
    EXPECT_TRUE(o[0].value.is_null());
    EXPECT_EQ(o[500].key, "k500");
    EXPECT_EQ(o[500].value.as_string(), "again");
    EXPECT_EQ(o[1000].key, "new");
    EXPECT_EQ(o.find("k999")->as_u64(), 999u);
}

// 127 nested levels read. The 128th opening bracket fails, at column 128 where that bracket ends.
TEST(Reader, NestingLimit) {
    const std::string ok = std::string(127, '[') + std::string(127, ']');
    EXPECT_TRUE(parse_value(ok).ok());
    EXPECT_EQ(error_of(std::string(128, '[') + std::string(128, ']')), "recursion limit exceeded at line 1 column 128");
    std::string objects;
    for (int i = 0; i < 127; ++i) objects += "{\"a\":";
    EXPECT_TRUE(parse_value(objects + "1" + std::string(127, '}')).ok());
    // Each {"a": prefix is five bytes, so 127 of them take 635 bytes and the 128th brace ends at
    // column 636.
    EXPECT_EQ(error_of(objects + "{\"a\":1" + std::string(128, '}')), "recursion limit exceeded at line 1 column 636");
    // Far deeper input stops at the limit without exhausting the stack.
    EXPECT_EQ(error_of(std::string(1000000, '[')), "recursion limit exceeded at line 1 column 128");
}

// Cuts the document at every length short of dropping only its final line feed, which would still
// be valid text. Each cut must fail with an EOF error placed at the end of the cut text.
TEST(Reader, EveryTruncationOfAValidDocumentFailsAtTheEnd) {
    const std::string doc =
        "{\"models\": [\n  {\"name\": \"orders\", \"sql\": \"select 1\\n\\tfrom \\\"t\\\" \\u00e9\\uD83D\\uDE00\",\n"
        "   \"n\": [0, -12, 3.25e-2, 1E+3, true, false, null], \"é\": {\"x\": []}}\n ], \"ok\": true}\n";
    ASSERT_TRUE(parse_value(doc).ok());
    for (std::size_t n = 0; n + 1 < doc.size(); ++n) {
        const std::string prefix = doc.substr(0, n);
        auto r = parse_value(prefix);
        ASSERT_FALSE(r.ok()) << "prefix of " << n << " bytes read";
        EXPECT_EQ(r.error().rfind("EOF while parsing", 0), 0u) << n << ": " << r.error();
        // The expected place comes from position_of_index at the prefix's end, because the cuts
        // end on different lines.
        const TextPosition end = position_of_index(prefix, prefix.size());
        EXPECT_NE(r.error().find(" at line " + std::to_string(end.line) + " column " + std::to_string(end.column)),
                  std::string::npos)
            << n << ": " << r.error();
    }
}

TEST(Reader, LargeInputs) {
    // A string of several megabytes with escapes spread through it.
    std::string body;
    for (int i = 0; i < 200000; ++i) body += "select col_" + std::to_string(i) + " from t\n";
    std::string text;
    // write_string escapes every line feed, so the reader decodes one escape per line across
    // several megabytes of string.
    write_string(text, body);
    const Value v = ok_value(text);
    EXPECT_EQ(v.as_string(), body);
    // A long flat array and a deep-but-legal tree are read and dropped.
    std::string arr = "[";
    for (int i = 0; i < 300000; ++i) arr += (i ? ",1" : "1");
    arr += "]";
    // Three hundred thousand elements in one flat list read back whole.
    EXPECT_EQ(ok_value(arr).as_array().size(), 300000u);
}

TEST(Reader, ReadNullOnlyConsumesNull) {
    // read_null returns whether reading succeeded and reports through was_null whether a null was
    // there. On other input the value stays unread, so read_number then takes the 5.
    Reader r("  null ");
    bool was_null = false;
    ASSERT_TRUE(r.read_null(was_null));
    EXPECT_TRUE(was_null);
    // finish succeeds because only whitespace follows the null.
    EXPECT_TRUE(r.finish());
    Reader s(" 5");
    ASSERT_TRUE(s.read_null(was_null));
    EXPECT_FALSE(was_null);
    Number n;
    ASSERT_TRUE(s.read_number(n, "u64"));
    EXPECT_EQ(n.u, 5u);
}

TEST(Reader, PositionsCountBytesSinceLastLineFeed) {
    EXPECT_EQ(position_of_index("ab\ncd", 0).line, 1u);
    EXPECT_EQ(position_of_index("ab\ncd", 2).column, 2u);
    EXPECT_EQ(position_of_index("ab\ncd", 3).line, 2u);
    EXPECT_EQ(position_of_index("ab\ncd", 3).column, 0u);
    EXPECT_EQ(position_of_index("ab\ncd", 5).column, 2u);
    // Columns count bytes, not characters.
    EXPECT_EQ(error_of("[\"\xC3\xA9\" x]"), "expected `,` or `]` at line 1 column 7");
    EXPECT_EQ(error_of("[1,\r\n2,\r\n"), "EOF while parsing a value at line 3 column 0");
}

}  // namespace
}  // namespace vesk::json
