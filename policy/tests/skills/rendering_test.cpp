/*
 * Tests the public skill lifecycle calls: rendering generated content with an ownership marker,
 * classifying a document's freshness against the caller's owner, identity and input fingerprint,
 * and naming the freshness states. Rendering appends a marker whose content fingerprint is empty,
 * hashes that provisional document, and writes the hash into the marker. Classifying redoes that
 * hash, and the tests check that every edit to the content or to the marker's values is detected.
 * Helpers here rebuild the expected fingerprint longhand.
 */
#include "policy/lifecycle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "platform/digest/sha256.hpp"
#include "policy/src/lifecycle/_helpers/skills/ownership_marker.hpp"

namespace vesk::policy {

// Declared in the library's namespace rather than the anonymous one, so gtest finds it by the
// enum's namespace when printing a failed comparison.
void PrintTo(SkillFreshness state, std::ostream* os) { *os << skill_freshness_name(state); }

namespace {

constexpr std::string_view kOwner = "velmoric";
constexpr std::string_view kIdentity = "velmoric-vesk";
constexpr std::string_view kInput = "inputs-1";

// Records a failure if rendering fails, then returns an empty string so the remaining checks can
// still run.
std::string render(std::string_view content, std::string_view input = kInput, std::string_view owner = kOwner,
                   std::string_view identity = kIdentity) {
    auto r = render_skill_ownership(owner, identity, input, content);
    EXPECT_TRUE(r.ok()) << r.error().message();
    return r.ok() ? r.value() : std::string();
}

// Expects rendering to fail with a plain message error, and returns that message for comparison.
std::string render_error(std::string_view content, std::string_view input = kInput, std::string_view owner = kOwner,
                         std::string_view identity = kIdentity) {
    auto r = render_skill_ownership(owner, identity, input, content);
    EXPECT_FALSE(r.ok());
    if (r.ok()) return std::string();
    const PolicyError& e = r.error();
    EXPECT_NE(e.get_if<error::Message>(), nullptr);
    return e.message();
}

// Reorders the arguments into the library's order: content, owner, identity, input. A nullopt
// content stands for a document that does not exist.
SkillFreshness classify(std::optional<std::string_view> content, std::string_view input = kInput,
                        std::string_view owner = kOwner, std::string_view identity = kIdentity) {
    return classify_skill_freshness(content, owner, identity, input);
}

// The byte fingerprint written out longhand: SHA-256 of "[b0,b1,...]".
std::string bytes_fingerprint(std::string_view bytes) {
    std::string text = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) text += ',';
        text += std::to_string(static_cast<unsigned char>(bytes[i]));
    }
    text += ']';
    return digest::sha256_hex(text);
}

// `size` bytes running through every value but the line feed, so no line is a marker line.
std::string every_byte_value(std::size_t size) {
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < size; ++i) {
        if (i % 256 != '\n') bytes.push_back(static_cast<char>(i % 256));
    }
    return bytes;
}

// The search resumes after the inserted text, so a replacement that contains from, like "\n" to
// "\r\n", does not loop forever.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// before_marker follows the append rules. The provisional document has an empty content
// fingerprint, and the expected fingerprint is the hash of that whole provisional text, final line
// feed included.
TEST(RenderSkillTest, StampsContentWithFingerprintOfProvisionalDocument) {
    const std::string head = R"(<!-- harvo-policy-skill-owner: {"content_fingerprint":")";
    const std::string tail = R"(","identity":"velmoric-vesk","input_fingerprint":"inputs-1","owner":"velmoric","schema":2} -->)";
    const struct {
        std::string content;
        std::string before_marker;  // what the document holds before the marker line
    } cases[] = {
        {"", "\n"},
        {"abc", "abc\n"},
        {"abc\n", "abc\n"},
        {"# Skill\r\n\r\nUse it.\r\n", "# Skill\r\n\r\nUse it.\r\n"},
        {std::string("nul\0byte", 8), std::string("nul\0byte\n", 9)},
        {"  " + head + tail + "\n", "  " + head + tail + "\n"},  // an indented copy is no marker line
        // Every byte value, and far more text than the digest is fed at once.
        {every_byte_value(100'000), every_byte_value(100'000) + "\n"},
    };
    for (const auto& c : cases) {
        const std::string provisional = c.before_marker + head + tail + "\n";
        const std::string expected = c.before_marker + head + bytes_fingerprint(provisional) + tail + "\n";
        EXPECT_EQ(render(c.content), expected) << c.content.substr(0, 64);
        EXPECT_EQ(classify(expected), SkillFreshness::Fresh) << c.content.substr(0, 64);
    }
}

// The blank check treats the Unicode White_Space set as blank, not only ASCII. Content is refused
// if any marker line is present, readable or not.
TEST(RenderSkillTest, RefusesBlankFieldsAndContentWithAMarker) {
    const std::string blank = "skill owner, identity, and input fingerprint must be non-empty";
    const std::string has_marker = "generated skill content already contains an ownership marker";
    const std::string rendered = render("body\n");
    EXPECT_EQ(render_error("x", ""), blank);
    EXPECT_EQ(render_error("x", "   "), blank);
    EXPECT_EQ(render_error("x", "\t\n\xe3\x80\x80"), blank);  // ideographic space is White_Space
    EXPECT_EQ(render_error("x", kInput, " "), blank);
    EXPECT_EQ(render_error("x", kInput, kOwner, "\xc2\x85"), blank);  // next line
    EXPECT_EQ(render_error(rendered), has_marker);
    EXPECT_EQ(render_error(rendered + "more text\n"), has_marker);
    EXPECT_EQ(render_error(replace_all(rendered, "\n", "\r\n")), has_marker);
    EXPECT_EQ(render_error(std::string(kSkillMarkerPrefix)), has_marker);  // any marker line, even unreadable
    // Blank values are refused before the content is looked at.
    EXPECT_EQ(render_error(rendered, " "), blank);
}

// Values are stored byte for byte, not trimmed, and escaped on the marker line. So the document
// still has exactly two line feeds, and only the exact input fingerprint classifies as fresh.
TEST(RenderSkillTest, StoresValuesUntrimmedAndEscaped) {
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"blanks around", "  inputs-1  "},
        {"line feed inside", "a\nb"},
        {"carriage return and quote", "a\r\"b\\"},
        {"non-ASCII", "\xc3\xa9t\xc3\xa9-\xe2\x80\xa8"},
        {"marker-like text", "x --> <!-- harvo-policy-skill-owner: y"},
    };
    for (const auto& c : cases) {
        const std::string doc = render("body", c.input, "\xc3\xa9owner", "id\tentity");
        ASSERT_EQ(find_marker_lines(doc).size(), 1u) << c.name;
        EXPECT_EQ(std::count(doc.begin(), doc.end(), '\n'), 2) << c.name;  // body line and marker line
        const auto parsed = parse_skill_ownership_marker(doc);
        ASSERT_TRUE(parsed) << c.name;
        EXPECT_EQ(std::get<SkillOwnership>(parsed->record).input_fingerprint, c.input) << c.name;
        EXPECT_EQ(classify(doc, c.input, "\xc3\xa9owner", "id\tentity"), SkillFreshness::Fresh) << c.name;
        EXPECT_EQ(classify(doc, "inputs-1", "\xc3\xa9owner", "id\tentity"), SkillFreshness::Stale) << c.name;
    }
}

// An owner mismatch, or a legacy marker, gives Unowned before content edits are looked at. Any
// change to the document's bytes, or to the marker's values, gives Divergent, while a marker that
// cannot be read gives Malformed.
TEST(ClassifySkillTest, StatesOfDocuments) {
    const std::string doc = render("# Skill\n\nUse it well.\n");
    const std::string line(find_marker_lines(doc).front());
    const std::string legacy =
        R"(<!-- harvo-policy-skill-owner: {"content_fingerprint":"cf","identity":"velmoric-vesk","input_fingerprint":"inputs-1","schema":1} -->)";
    struct Case {
        const char* name;
        std::optional<std::string> content;
        SkillFreshness expected;
        std::string input = std::string(kInput);
        std::string owner = std::string(kOwner);
        std::string identity = std::string(kIdentity);
    };
    const Case cases[] = {
        {"as rendered", doc, SkillFreshness::Fresh},
        {"no content", std::nullopt, SkillFreshness::Missing},
        {"empty text", "", SkillFreshness::Malformed},
        {"no marker", "# Skill\n", SkillFreshness::Malformed},
        // The caller's values against the stored ones: exact bytes.
        {"other input fingerprint", doc, SkillFreshness::Stale, "inputs-2"},
        {"input fingerprint trimmed", doc, SkillFreshness::Stale, " inputs-1"},
        {"other identity", doc, SkillFreshness::Stale, std::string(kInput), std::string(kOwner), "velmoric-other"},
        {"other owner", doc, SkillFreshness::Unowned, std::string(kInput), "harvo"},
        {"owner in other case", doc, SkillFreshness::Unowned, std::string(kInput), "Velmoric"},
        {"marker of another owner", render("x", kInput, "harvo"), SkillFreshness::Unowned},
        {"legacy marker", "x\n" + legacy + "\n", SkillFreshness::Unowned},
        // Edits of the document.
        {"content character changed", replace_all(doc, "well", "wall"), SkillFreshness::Divergent},
        {"content changed and other inputs named", replace_all(doc, "well", "wall"), SkillFreshness::Divergent,
         "inputs-2"},
        {"content changed and another owner named", replace_all(doc, "well", "wall"), SkillFreshness::Unowned,
         std::string(kInput), "harvo"},
        {"text added after the marker", doc + "more\n", SkillFreshness::Divergent},
        {"final line feed removed", doc.substr(0, doc.size() - 1), SkillFreshness::Divergent},
        {"line endings turned to CR LF", replace_all(doc, "\n", "\r\n"), SkillFreshness::Divergent},
        {"marker's input fingerprint edited", replace_all(doc, "inputs-1", "inputs-2"), SkillFreshness::Divergent,
         "inputs-2"},
        {"marker's identity edited", replace_all(doc, "velmoric-vesk", "velmoric-other"), SkillFreshness::Divergent,
         std::string(kInput), std::string(kOwner), "velmoric-other"},
        {"marker's fingerprint edited", replace_all(doc, R"("content_fingerprint":")", R"("content_fingerprint":"0)"),
         SkillFreshness::Divergent},
        {"marker's fingerprint emptied",
         doc.substr(0, doc.find(R"("content_fingerprint":")") + 23) + doc.substr(doc.find(R"(","identity")")),
         SkillFreshness::Malformed},
        // The marker's own layout is not fingerprinted: the rebuild renders it afresh.
        {"marker body spaced, schema key repeated",
         replace_all(doc, R"({"content_fingerprint")", R"({ "schema" : 2 , "content_fingerprint")"),
         SkillFreshness::Fresh},
        // Markers that cannot be read.
        {"two markers", doc + line + "\n", SkillFreshness::Malformed},
        {"marker JSON cut short", doc.substr(0, doc.size() - 8) + " -->\n", SkillFreshness::Malformed},
        {"marker line indented", replace_all(doc, "<!--", " <!--"), SkillFreshness::Malformed},
    };
    for (const Case& c : cases) {
        // The view points into the case's own string, which outlives the call.
        const std::optional<std::string_view> content =
            c.content ? std::optional<std::string_view>(*c.content) : std::nullopt;
        EXPECT_EQ(classify(content, c.input, c.owner, c.identity), c.expected) << c.name;
    }
}

// 40000 lines, each holding the invalid byte 0xff, so the fingerprint must hash raw bytes rather
// than decoded text.
TEST(ClassifySkillTest, LargeDocumentRoundTrips) {
    std::string content;
    for (int i = 0; i < 40000; ++i) content += "line " + std::to_string(i) + " \xc3\xa9\xff\n";
    const std::string doc = render(content);
    EXPECT_EQ(classify(doc), SkillFreshness::Fresh);
    std::string edited = doc;
    // The document starts with the content, so index content.size()/2 is a content byte; flipping
    // its lowest bit must give Divergent.
    edited[content.size() / 2] ^= 1;
    EXPECT_EQ(classify(edited), SkillFreshness::Divergent);
}

// Pins the enum values 0 to 5 and each name, so reordering the enum breaks this test.
TEST(SkillFreshnessNameTest, NamesInDeclaredOrder) {
    const char* const names[] = {"fresh", "missing", "unowned", "stale", "divergent", "malformed"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(skill_freshness_name(static_cast<SkillFreshness>(i)), names[i]);
    EXPECT_EQ(static_cast<int>(SkillFreshness::Malformed), 5);
}

}  // namespace
}  // namespace vesk::policy
