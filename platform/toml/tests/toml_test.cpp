#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "platform/json/record.hpp"
#include "platform/toml/document.hpp"
#include "platform/toml/detail/nesting_scan.hpp"
#include "platform/toml/record_source.hpp"

namespace vesk::toml {
namespace {

Document parse_ok(std::string_view text) {
    auto r = parse(text);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? std::move(r).value() : Document();
}

std::string parse_error_of(std::string_view text) {
    auto r = parse(text);
    EXPECT_FALSE(r.ok());
    return r.ok() ? std::string() : r.error();
}

TEST(TomlDocument, TableKeysComeInAscendingByteOrder) {
    Document doc = parse_ok("zeta = 1\nSelect = 2\nselect = 3\n\"\xc3\xa9\" = 4\n_ = 5\n[b]\ny = 1\nx = 2\n");
    Node root = doc.root();
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < root.size(); ++i) keys.push_back(root.key(i));
    EXPECT_EQ(keys, (std::vector<std::string>{"Select", "_", "b", "select", "zeta", "\xc3\xa9"}));
    Node b = *root.find("b");
    ASSERT_TRUE(b.is_table());
    EXPECT_EQ(b.key(0), "x");
    EXPECT_EQ(b.key(1), "y");
    EXPECT_FALSE(root.find("Zeta").has_value());
    EXPECT_EQ(root.find("zeta")->integer(), 1);
}

TEST(TomlDocument, ScalarsAndArrays) {
    Document doc = parse_ok("s = 'x'\ni = -7\nf = 1.5\nb = true\na = [1, 'two', [3]]\nt = { k = 1 }\n");
    Node root = doc.root();
    EXPECT_EQ(root.find("s")->kind(), Kind::String);
    EXPECT_EQ(root.find("i")->integer(), -7);
    EXPECT_EQ(root.find("f")->floating(), 1.5);
    EXPECT_TRUE(root.find("b")->boolean());
    Node a = *root.find("a");
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a.child(1).text(), "two");
    EXPECT_EQ(a.child(2).child(0).integer(), 3);
    EXPECT_TRUE(root.find("t")->is_table());
}

TEST(TomlDocument, DateTimesAreKeptAsText) {
    Document doc = parse_ok(
        "a = 1979-05-27T07:32:00Z\n"
        "b = 1979-05-27 07:32:00.123400+01:30\n"
        "c = 1979-05-27T00:32:00-07:00\n"
        "d = 1979-05-27T07:32:00\n"
        "e = 1979-05-27\n"
        "f = 07:32:00.5\n");
    Node root = doc.root();
    const std::map<std::string, std::string> expected = {
        {"a", "1979-05-27T07:32:00Z"},       {"b", "1979-05-27T07:32:00.1234+01:30"},
        {"c", "1979-05-27T00:32:00-07:00"},  {"d", "1979-05-27T07:32:00"},
        {"e", "1979-05-27"},                 {"f", "07:32:00.5"},
    };
    for (const auto& [key, text] : expected) {
        Node n = *root.find(key);
        EXPECT_EQ(n.kind(), Kind::DateTime) << key;
        EXPECT_EQ(n.text(), text) << key;
    }
}

TEST(TomlParseError, DisplayFormShowsLineAndMarker) {
    EXPECT_EQ(parse_error_of("ok = 1\na = = 1\n"),
              "TOML parse error at line 2, column 5\n"
              "2 | a = = 1\n"
              "  |     ^\n"
              "Error while parsing value: could not determine value type\n");
}

TEST(TomlParseError, RepeatedKeyIsAParseError) {
    const std::string e = parse_error_of("[vesk]\nselect = []\nselect = []\n");
    EXPECT_EQ(e.rfind("TOML parse error at line 3, column ", 0), 0u) << e;
    EXPECT_NE(e.find("\n3 | select = []\n"), std::string::npos) << e;
    EXPECT_NE(e.find("redefine"), std::string::npos) << e;
    EXPECT_EQ(e.back(), '\n');
    // Repeated tables too, wherever they stand.
    const std::string t = parse_error_of("[x]\na = 1\n[other]\n[x]\nb = 2\n");
    EXPECT_EQ(t.rfind("TOML parse error at line 4, column 1\n", 0), 0u) << t;
}

TEST(TomlParseError, ColumnsCountCharactersAndMarkerKeepsTabs) {
    // "é" is two bytes and one character.
    const std::string e = parse_error_of("a = \"\xc3\xa9\" b\n");
    EXPECT_EQ(e,
              "TOML parse error at line 1, column 9\n"
              "1 | a = \"\xc3\xa9\" b\n"
              "  |         ^\n"
              "Error while parsing key-value pair: expected a comment or whitespace, saw 'b'\n");
    const std::string t = parse_error_of("\ta = @\r\n");
    EXPECT_NE(t.find("1 | \ta = @\n  | \t    ^\n"), std::string::npos) << t;
}

TEST(TomlParseError, WideLineNumbersWidenTheGutter) {
    std::string text;
    for (int i = 0; i < 11; ++i) text += "k" + std::to_string(i) + " = 1\n";
    text += "bad\n";
    const std::string e = parse_error_of(text);
    EXPECT_EQ(e.rfind("TOML parse error at line 12, column ", 0), 0u) << e;
    EXPECT_NE(e.find(", column 4\n12 | bad\n   |    ^\n"), std::string::npos) << e;
}

TEST(TomlParseError, FormatterHandlesPositionsPastTheText) {
    EXPECT_EQ(format_parse_error("abc", 1, 6, "why"), "TOML parse error at line 1, column 6\n1 | abc\n  |      ^\nwhy\n");
    EXPECT_EQ(format_parse_error("abc", 3, 1, "why"), "TOML parse error at line 3, column 1\n3 | \n  | ^\nwhy\n");
}

// A line longer than the echo bound is shown in part: up to 4 KiB around the fault, on
// character boundaries, the bytes left out on either side counted, the marker still
// under the fault.
TEST(TomlParseError, LongLinesAreShownAroundTheFault) {
    std::string snowmen;
    for (int i = 0; i < 4000; ++i) snowmen += "\xE2\x98\x83";  // three bytes each
    const std::string prefix = "(2454 bytes before) ...";
    const std::string marker = std::string(prefix.size() + (4500 - 2454) / 3, ' ') + "^";
    // The fault after 1500 characters (4500 bytes): the shown part begins 2048 bytes
    // before it, moved on to the next character (byte 2454), and ends 4096 bytes later,
    // moved back to a character's start (byte 6549).
    EXPECT_EQ(format_parse_error(snowmen, 1, 1501, "why"),
              "TOML parse error at line 1, column 1501\n1 | " + prefix + snowmen.substr(2454, 6549 - 2454) +
                  "... (5451 more bytes)\n  | " + marker + "\nwhy\n");
    // A line that ends within the bound after the cut start shows the rest whole.
    const std::string shorter = snowmen.substr(0, 6000);
    EXPECT_EQ(format_parse_error(shorter, 1, 1501, "why"),
              "TOML parse error at line 1, column 1501\n1 | " + prefix + shorter.substr(2454) + "\n  | " + marker +
                  "\nwhy\n");
    // A fault in the first half of the bound keeps the line's start; a long reason is cut.
    const std::string reason(5000, 'r');
    EXPECT_EQ(format_parse_error(snowmen, 1, 3, reason),
              "TOML parse error at line 1, column 3\n1 | " + snowmen.substr(0, 4095) +
                  "... (7905 more bytes)\n  |   ^\n" + reason.substr(0, 4096) + "... (904 more bytes)\n");
}

TEST(TomlNesting, DeepDottedKeysAndHeadersAreRefusedNotCrashed) {
    std::string dotted = "a";
    for (int i = 0; i < 200000; ++i) dotted += ".a";
    for (const std::string& text : {dotted + " = 1\n", "[" + dotted + "]\n", "x = { " + dotted + " = 1 }\n"}) {
        const std::string e = parse_error_of(text);
        EXPECT_EQ(e.rfind("TOML parse error at line 1, column ", 0), 0u) << e.substr(0, 80);
        EXPECT_NE(e.find("nest deeper than 1024 levels\n"), std::string::npos);
    }
    // Deep inline values stop at the parser's own limit.
    const std::string arrays = "a = " + std::string(300, '[') + std::string(300, ']') + "\n";
    EXPECT_EQ(parse_error_of(arrays).rfind("TOML parse error at line 1, column ", 0), 0u);
}

TEST(TomlNesting, ScanIgnoresDotsInStringsCommentsAndValues) {
    std::string many_dots(5000, '.');
    const std::string text = "a = \"" + many_dots + "\"\n# " + many_dots + "\nb = '" + many_dots + "'\nc = \"\"\"\n" +
                             many_dots + "\\\"\"\"\"\n" + "d = '''" + many_dots + "'''\ne = [" +
                             [] {
                                 std::string s;
                                 for (int i = 0; i < 3000; ++i) s += "1.5, ";
                                 return s;
                             }() +
                             "]\nf = { g = 1.5, h.i = 2.5 }\n[\"" + many_dots + "\".x]\ny = 1\n";
    EXPECT_FALSE(detail::find_excess_nesting(text, kMaxNesting).has_value());
    parse_ok(text);
}

TEST(TomlNesting, ScanBoundsTheRealDepth) {
    // 600 components under a header of 500: over the limit.
    std::string header = "[h";
    for (int i = 1; i < 500; ++i) header += ".h";
    header += "]\n";
    std::string key = "k";
    for (int i = 1; i < 600; ++i) key += ".k";
    EXPECT_TRUE(detail::find_excess_nesting(header + key + " = 1\n", kMaxNesting).has_value());
    EXPECT_FALSE(detail::find_excess_nesting(key + " = 1\n", kMaxNesting).has_value());
    // Under the limit, the parser takes it.
    Document doc = parse_ok(key + " = 1\n");
    EXPECT_TRUE(doc.root().find("k")->is_table());
    // Inline tables and arrays add their levels to the key's.
    std::string inline_deep = "k = ";
    for (int i = 0; i < 250; ++i) inline_deep += "{ a.b.c.d.e = ";
    inline_deep += "1";
    for (int i = 0; i < 250; ++i) inline_deep += " }";
    EXPECT_TRUE(detail::find_excess_nesting(inline_deep + "\n", kMaxNesting).has_value());
}

// ---- Reading records ----------------------------------------------------------------

struct Part {
    std::string name;
    std::uint32_t count = 0;
    bool flag = false;
};
constexpr auto json_record(json::Tag<Part>) {
    using json::field;
    return json::record<Part>("Part", field("name", &Part::name, json::required),
                              field("count", &Part::count, json::defaulted),
                              field("flag", &Part::flag, json::defaulted));
}

struct Whole {
    std::vector<Part> parts;
    std::map<std::string, std::uint32_t> limits;
    std::map<std::string, json::Value> extra;
    std::vector<std::string> names;
};
constexpr auto json_record(json::Tag<Whole>) {
    using json::field;
    return json::record<Whole>("Whole", field("parts", &Whole::parts, json::defaulted),
                               field("limits", &Whole::limits, json::defaulted),
                               field("extra", &Whole::extra, json::defaulted),
                               field("names", &Whole::names, json::defaulted));
}

Result<Whole> read_whole(std::string_view text) {
    Document doc = parse_ok(text);
    RecordSource source(doc.root());
    Whole w;
    if (!json::read(source, w)) return source.take_error();
    return w;
}

std::string read_error(std::string_view text) {
    auto r = read_whole(text);
    EXPECT_FALSE(r.ok());
    return r.ok() ? std::string() : r.error();
}

TEST(TomlRecords, ReadsTheSameRecordAsJson) {
    auto r = read_whole(
        "names = ['b', 1979-05-27, 'a']\n"
        "[limits]\nz = 4294967295\na = 0\n"
        "[[parts]]\nname = 'p'\ncount = 3\n"
        "[[parts]]\nname = 'q'\n"
        "[extra]\nv = { z = 1, a = [1.5, inf, nan, -2, 1979-05-27T07:32:00Z, true, 'x'] }\n");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(json::to_json(*r),
              "{\"parts\":[{\"name\":\"p\",\"count\":3,\"flag\":false},{\"name\":\"q\",\"count\":0,\"flag\":false}],"
              "\"limits\":{\"a\":0,\"z\":4294967295},"
              "\"extra\":{\"v\":{\"a\":[1.5,null,null,-2,\"1979-05-27T07:32:00Z\",true,\"x\"],\"z\":1}},"
              "\"names\":[\"b\",\"1979-05-27\",\"a\"]}");
}

TEST(TomlRecords, ErrorsNameTheKeyPath) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"names = 5\n", "invalid type: integer `5`, expected a sequence\nin `names`\n"},
        {"[limits]\nx = -1\n", "invalid value: integer `-1`, expected u32\nin `limits.x`\n"},
        {"[limits]\nx = 4294967296\n", "invalid value: integer `4294967296`, expected u32\nin `limits.x`\n"},
        {"[limits]\nx = 1.5\n", "invalid type: floating point `1.5`, expected u32\nin `limits.x`\n"},
        {"[limits]\nx = inf\n", "invalid type: floating point `inf`, expected u32\nin `limits.x`\n"},
        {"[limits]\nx = -inf\n", "invalid type: floating point `-inf`, expected u32\nin `limits.x`\n"},
        {"[limits]\nx = nan\n", "invalid type: floating point `NaN`, expected u32\nin `limits.x`\n"},
        {"[limits]\nx = 1979-05-27\n", "invalid type: date-time `1979-05-27`, expected u32\nin `limits.x`\n"},
        {"[[parts]]\nname = 'a'\n[[parts]]\nname = 'b'\nflag = 'no'\n",
         "invalid type: string \"no\", expected a boolean\nin `parts.flag`\n"},
        // About a key itself: only the keys around it are named.
        {"[[parts]]\nname = 'a'\nzeta = 1\nalpha = 2\n", "unknown field `alpha`, expected one of `name`, `count`, `flag`\nin `parts`\n"},
        {"unknown = 1\n", "unknown field `unknown`, expected one of `parts`, `limits`, `extra`, `names`\n"},
        {"[[parts]]\ncount = 1\n", "missing field `name`\nin `parts`\n"},
        {"parts = [[]]\n", "invalid length 0, expected struct Part with 3 elements\nin `parts`\n"},
        {"parts = [['a', 1, true, 4]]\n", "invalid length 4, expected fewer elements in array\nin `parts`\n"},
        {"parts = [5]\n", "invalid type: integer `5`, expected struct Part\nin `parts`\n"},
        // Keys met in ascending order: `limits` before `names`.
        {"names = 1\nlimits = 1\n", "invalid type: integer `1`, expected a map\nin `limits`\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_error(c.text), c.error) << c.text;
}

TEST(TomlRecords, ArrayFormsReadByPosition) {
    auto r = read_whole("parts = [['a'], ['b', 2, true]]\n");
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->parts.size(), 2u);
    EXPECT_EQ(r->parts[1].count, 2u);
    EXPECT_TRUE(r->parts[1].flag);
}

TEST(TomlRecords, FreeFormValuesObeyTheNestingLimit) {
    std::string deep = "[extra]\nv = " + std::string(200, '[') + std::string(200, ']') + "\n";
    EXPECT_EQ(read_error(deep), "recursion limit exceeded\nin `extra.v`\n");
    std::string ok = "[extra]\nv = " + std::string(120, '[') + std::string(120, ']') + "\n";
    EXPECT_TRUE(read_whole(ok).ok());
}

}  // namespace
}  // namespace vesk::toml
