/*
 * Tests the skill ownership marker helpers: finding marker lines, parsing one marker into a
 * current or legacy record, rendering a record as a marker line, appending that line to content,
 * and swapping an old marker for a new one. The small builders near the top make marker lines and
 * JSON bodies, and each test runs a table of named cases against one helper. A document yields a
 * record only when it has exactly one marker line and that line's body parses. Rendering and
 * parsing are checked against each other as a round trip.
 */
#include "policy/src/lifecycle/_helpers/skills/ownership_marker.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vesk::policy {
namespace {

// Held as a std::string so that cases can join it with other text by +; the prefix includes its
// trailing space.
const std::string kPrefix(kSkillMarkerPrefix);

// The ending must be exactly a space then "-->"; other endings are built by hand in the cases
// below.
std::string marker(std::string_view body) { return kPrefix + std::string(body) + " -->"; }

// A schema-2 body with the given texts, keys in canonical order.
std::string current_body(std::string owner = "velmoric", std::string identity = "velmoric-vesk",
                         std::string input = "in", std::string content = "cf") {
    // Values are pasted in without escaping, so callers pass JSON that is already escaped, such as
    // "a\\nb", and can also pass text that breaks the body on purpose.
    return R"({"content_fingerprint":")" + content + R"(","identity":")" + identity + R"(","input_fingerprint":")" +
           input + R"(","owner":")" + owner + R"(","schema":2})";
}

// Gives depth nested empty arrays, e.g. nested_arrays(3) is "[[[]]]".
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A schema-1 body: no owner key, and its keys are not in sorted order.
const std::string kLegacyBody = R"({"schema":1,"identity":"gen","input_fingerprint":"in","content_fingerprint":"cf"})";

// Only a line that begins with the exact, case-sensitive prefix is a marker line. Only a line feed
// ends a line, and at most one carriage return is stripped from the line's end.
TEST(FindMarkerLinesTest, LineRules) {
    // A short marker, reused in the cases, so each expected line can be written as m.
    const std::string m = marker("x");
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    };
    // "one byte short" takes 30 bytes, dropping the prefix's final space. In "only one carriage
    // return removed", m + "\r\r\n" yields m + "\r".
    const Case cases[] = {
        {"empty text", "", {}},
        {"only the marker, no line feed", m, {m}},
        {"the prefix alone is a marker line", kPrefix, {kPrefix}},
        {"one byte short of the prefix", kPrefix.substr(0, 30), {}},
        {"prefix not at the line start", " " + m + "\n", {}},
        {"prefix later in the line", "text " + m, {}},
        {"case-sensitive", "<!-- HARVO-policy-skill-owner: x -->", {}},
        {"carriage return and line feed", "a\r\n" + m + "\r\nb", {m}},
        {"carriage return on the last line", "a\n" + m + "\r", {m}},
        {"only one carriage return removed", m + "\r\r\n", {m + "\r"}},
        {"lone carriage return is no line break", "a\r" + m, {}},
        {"every marker line, in order", m + "\n\n" + marker("y") + "\n  " + m + "\n" + kPrefix, {m, marker("y"), kPrefix}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> found;
        for (std::string_view line : find_marker_lines(c.text)) {
            // The lines must be views into c.text rather than copies, so they are valid only while
            // that text is alive.
            EXPECT_GE(line.data(), c.text.data()) << c.name;  // a view into the text
            EXPECT_LE(line.data() + line.size(), c.text.data() + c.text.size()) << c.name;
            found.emplace_back(line);
        }
        // Compares the whole list, so both order and count matter.
        EXPECT_EQ(found, c.lines) << c.name;
    }
}

// Named so that a failure shows the name.
enum class Kind { None, Legacy, Current };
// gtest finds this printer by the argument's type, so a failed EXPECT_EQ prints the kind's name
// instead of a raw number.
void PrintTo(Kind k, std::ostream* os) { *os << (k == Kind::None ? "none" : k == Kind::Legacy ? "legacy" : "current"); }

struct ParseCase {
    const char* name;
    std::string document;
    Kind kind;
};

// Maps a parse result to one of three outcomes: no record, a legacy record, or a current record.
Kind kind_of(const std::optional<ParsedSkillMarker>& parsed) {
    if (!parsed) return Kind::None;
    return std::holds_alternative<LegacySkillMarker>(parsed->record) ? Kind::Legacy : Kind::Current;
}

// A record comes out only when the document has exactly one marker line and that line parses. Two
// marker lines give nothing, even if both are well formed, and so does one good line beside one
// bad one.
TEST(ParseSkillMarkerTest, WhichDocumentsGiveARecord) {
    const std::string good = marker(current_body());
    const ParseCase cases[] = {
        // Lines and their count.
        {"one marker after content", "# Skill\n\ntext\n" + good + "\n", Kind::Current},
        {"marker as the whole text", good, Kind::Current},
        {"marker ended by CR LF", "text\r\n" + good + "\r\n", Kind::Current},
        {"no marker line", "text\n", Kind::None},
        {"empty document", "", Kind::None},
        {"two well-formed markers", good + "\n" + good + "\n", Kind::None},
        {"one good marker and one malformed", "x\n" + good + "\n" + marker("{") + "\n", Kind::None},
        {"indented copy is no marker line", "  " + good + "\n" + good + "\n", Kind::Current},
        {"only an indented marker", " " + good + "\n", Kind::None},
        // The line's shape.
        {"prefix then -->", kPrefix + "-->", Kind::None},
        {"prefix then the ending, no body", kPrefix + " -->", Kind::None},
        {"no ending", kPrefix + current_body(), Kind::None},
        {"ending without its space", kPrefix + current_body() + "-->", Kind::None},
        {"text after the ending", good + " ", Kind::None},
        {"two carriage returns", good + "\r\r\n", Kind::None},
        // The body as JSON.
        {"white space around the body", kPrefix + " \t\r" + current_body() + "\r\t  -->", Kind::Current},
        {"form feed is not JSON white space", kPrefix + current_body() + "\f -->", Kind::None},
        {"no-break space after the body", kPrefix + current_body() + "\xc2\xa0 -->", Kind::None},
        {"body cut short", marker(R"({"content_fingerprint":"cf","identity":"i")"), Kind::None},
        {"two values", marker(current_body() + current_body()), Kind::None},
        {"keys in another order", marker(R"({"schema":2,"owner":"o","identity":"i","input_fingerprint":"f","content_fingerprint":"c"})"),
         Kind::Current},
        {"escapes in values", marker(current_body("velm\\u006fric", "a\\nb")), Kind::Current},
        {"ill-formed UTF-8 in a value", marker(current_body("\xff")), Kind::None},
        {"array form", marker(R"([2,"o","i","f","c"])"), Kind::None},
        {"not an object", marker("2"), Kind::None},
        {"deep nesting", marker(std::string(100000, '[')), Kind::None},
        // The body may nest 127 levels (object included); the 128th fails the read, even
        // inside a value that a repeated key then replaces.
        {"127 levels, replaced by a repeated key", marker(R"({"owner":)" + nested_arrays(126) + "," + current_body().substr(1)),
         Kind::Current},
        {"128 levels, replaced by a repeated key", marker(R"({"owner":)" + nested_arrays(127) + "," + current_body().substr(1)),
         Kind::None},
        // The schema number.
        {"schema missing", marker(R"({"owner":"o","identity":"i","input_fingerprint":"f","content_fingerprint":"c"})"), Kind::None},
        {"schema 2.0", marker(R"({"content_fingerprint":"c","identity":"i","input_fingerprint":"f","owner":"o","schema":2.0})"), Kind::None},
        {"schema 2e0", marker(R"({"content_fingerprint":"c","identity":"i","input_fingerprint":"f","owner":"o","schema":2e0})"), Kind::None},
        {"schema \"2\"", marker(R"({"content_fingerprint":"c","identity":"i","input_fingerprint":"f","owner":"o","schema":"2"})"), Kind::None},
        {"schema 3", marker(R"({"content_fingerprint":"c","identity":"i","input_fingerprint":"f","owner":"o","schema":3})"), Kind::None},
        {"schema 0", marker(R"({"content_fingerprint":"c","identity":"i","input_fingerprint":"f","owner":"o","schema":0})"), Kind::None},
        {"schema -1", marker(R"({"content_fingerprint":"c","identity":"i","input_fingerprint":"f","owner":"o","schema":-1})"), Kind::None},
        {"schema -0", marker(R"({"identity":"i","input_fingerprint":"f","content_fingerprint":"c","schema":-0})"), Kind::None},
        // 2^32 + 2 and 2^32 + 1 would be 2 and 1 if cut to 32 bits.
        {"schema 4294967298", marker(R"({"content_fingerprint":"c","identity":"i","input_fingerprint":"f","owner":"o","schema":4294967298})"), Kind::None},
        {"schema 4294967297", marker(R"({"identity":"i","input_fingerprint":"f","content_fingerprint":"c","schema":4294967297})"), Kind::None},
        {"repeated schema keeps its last value", marker(R"({"schema":3,"content_fingerprint":"c","identity":"i","input_fingerprint":"f","owner":"o","schema":2})"),
         Kind::Current},
        {"repeated schema, last one invalid", marker(R"({"schema":2,"content_fingerprint":"c","identity":"i","input_fingerprint":"f","owner":"o","schema":"2"})"),
         Kind::None},
        // The current record.
        {"a sixth key", marker(R"({"content_fingerprint":"c","extra":1,"identity":"i","input_fingerprint":"f","owner":"o","schema":2})"), Kind::None},
        {"owner missing", marker(R"({"content_fingerprint":"c","identity":"i","input_fingerprint":"f","schema":2})"), Kind::None},
        {"owner null", marker(R"({"content_fingerprint":"c","identity":"i","input_fingerprint":"f","owner":null,"schema":2})"), Kind::None},
        {"owner a number", marker(R"({"content_fingerprint":"c","identity":"i","input_fingerprint":"f","owner":1,"schema":2})"), Kind::None},
        {"owner of three blanks", marker(current_body("   ")), Kind::None},
        {"identity of an ideographic space", marker(current_body("o", "\xe3\x80\x80")), Kind::None},
        {"input fingerprint of escaped white space", marker(current_body("o", "i", "\\n\\t\\u2028")), Kind::None},
        {"empty content fingerprint (a provisional marker)", marker(current_body("o", "i", "f", "")), Kind::None},
        {"blanks around a value", marker(current_body(" o ")), Kind::Current},
        {"repeated owner, last one blank", marker(R"({"owner":"o","content_fingerprint":"c","identity":"i","input_fingerprint":"f","owner":" ","schema":2})"),
         Kind::None},
        // The legacy record.
        {"legacy", marker(kLegacyBody), Kind::Legacy},
        {"legacy with blank identity", marker(R"({"schema":1,"identity":"   ","input_fingerprint":"f","content_fingerprint":"c"})"), Kind::Legacy},
        {"legacy with empty identity", marker(R"({"schema":1,"identity":"","input_fingerprint":"f","content_fingerprint":"c"})"), Kind::None},
        {"legacy with empty content fingerprint", marker(R"({"schema":1,"identity":"i","input_fingerprint":"f","content_fingerprint":""})"), Kind::None},
        {"legacy with an owner", marker(R"({"schema":1,"owner":"o","identity":"i","input_fingerprint":"f","content_fingerprint":"c"})"), Kind::None},
        {"legacy missing a key", marker(R"({"schema":1,"identity":"i","input_fingerprint":"f"})"), Kind::None},
        {"legacy ended by CR LF", "x\r\n" + marker(kLegacyBody) + "\r\n", Kind::Legacy},
    };
    // Each case checks only which kind of record comes out; the record's fields are checked in the
    // next test.
    for (const ParseCase& c : cases) EXPECT_EQ(kind_of(parse_skill_ownership_marker(c.document)), c.kind) << c.name;
}

TEST(ParseSkillMarkerTest, KeepsRecordAndLineWithoutCarriageReturn) {
    const std::string line = marker(
        R"({"owner":"x","content_fingerprint":"cf","identity":"velm\u006fric-vesk","input_fingerprint":" in\n","owner":"velmoric","schema":2})");
    const auto parsed = parse_skill_ownership_marker("# Title\r\n" + line + "\r\n");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->line, line);
    // Judging by these tests, the fields are schema, owner, identity, input fingerprint, content
    // fingerprint.
    const SkillOwnership expected{2, "velmoric", "velmoric-vesk", " in\n", "cf"};
    EXPECT_EQ(std::get<SkillOwnership>(parsed->record), expected);
}

// Rendering is compact, with keys in sorted order. It accepts an empty content fingerprint, which
// parsing refuses.
TEST(RenderMarkerLineTest, CanonicalBodyBetweenPrefixAndEnding) {
    const auto line = render_marker_line(SkillOwnership{2, "velmoric", "velmoric-vesk", "abc", ""});
    ASSERT_TRUE(line.ok());
    EXPECT_EQ(line.value(),
              R"(<!-- harvo-policy-skill-owner: {"content_fingerprint":"","identity":"velmoric-vesk","input_fingerprint":"abc","owner":"velmoric","schema":2} -->)");
}

TEST(RenderMarkerLineTest, EscapesKeepOneLineAndReadBack) {
    // In C++ the owner is o"w\n with a real backslash, which is why it shows up as o\"w\\n in the
    // JSON.
    const SkillOwnership record{2, "o\"w\\n", "line\nbreak\r", "tab\t\x01/\xc3\xa9\x7f", "c\xe2\x80\xa8"};
    const auto line = render_marker_line(record);
    ASSERT_TRUE(line.ok());
    const std::string& text = line.value();
    EXPECT_EQ(text, kPrefix +
                        R"({"content_fingerprint":"c)" "\xe2\x80\xa8" R"(","identity":"line\nbreak\r",)"
                        R"("input_fingerprint":"tab\t\u0001/)" "\xc3\xa9\x7f" R"(","owner":"o\"w\\n","schema":2})" +
                        " -->");
    // The line feed and carriage return in the identity are escaped, so the rendered text is still
    // a single marker line.
    EXPECT_EQ(find_marker_lines(text).size(), 1u);
    const auto parsed = parse_skill_ownership_marker(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(std::get<SkillOwnership>(parsed->record), record);
    EXPECT_EQ(parsed->line, text);
}

// Content that ends in a line feed keeps it, and a lone final carriage return gets a line feed to
// make CR LF. Any other content, empty included, gets one line feed before the marker line, and
// that line always ends with a line feed.
TEST(AppendMarkerLineTest, OneLineFeedBeforeAndAfter) {
    const struct {
        std::string content;
        std::string result;
    } cases[] = {
        {"", "\nM\n"},
        {"abc", "abc\nM\n"},
        {"abc\n", "abc\nM\n"},
        {"\n", "\nM\n"},
        {"abc\r\n", "abc\r\nM\n"},
        {"abc\r", "abc\r\nM\n"},
        {"abc\n\n", "abc\n\nM\n"},
        {std::string("a\0b", 3), std::string("a\0b\nM\n", 6)},
    };
    for (const auto& c : cases) EXPECT_EQ(append_marker_line(c.content, "M"), c.result) << c.content;
}

// Replaces the last place where old_line occurs as plain bytes, even in the middle of a line.
// Returns nullopt when old_line is not found or is empty.
TEST(ReplaceLastMarkerTest, LastOccurrenceAnywhere) {
    const struct {
        std::string text;
        std::string old_line;
        std::optional<std::string> result;
    } cases[] = {
        {"M\nM\n", "M", "M\nN\n"},
        {"a M b\nc", "M", "a N b\nc"},
        {"MM", "MM", "N"},
        {"aaa", "aa", "aN"},
        {"abc", "M", std::nullopt},
        {"", "M", std::nullopt},
        {"abc", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(replace_last_marker(c.text, c.old_line, "N"), c.result) << c.text;
}

}  // namespace
}  // namespace vesk::policy
