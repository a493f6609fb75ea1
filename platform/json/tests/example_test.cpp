// The record declaration shown at the top of record.hpp, compiled and exercised, so the
// documented example stays true.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/record.hpp"

namespace vesk::facts_example {

enum class Mode : std::uint8_t { Fast, Slow };
// Names the variants in declaration order, so Fast reads and writes as "fast" and Slow as "slow".
// The test also reads the one-key object form {"slow":null}.
constexpr auto json_enum(json::Tag<Mode>) { return json::enumeration<Mode>("fast", "slow"); }

// A one-field record. The test reads it both as {"name":"p"} and as the array ["q"], and writes
// both back in object form.
struct Part {
    std::string name;
};
constexpr auto json_record(json::Tag<Part>) {
    return json::record<Part>("Part", json::field("name", &Part::name, json::required));
}

// Member order matches the field order in json_record below, which fixes the positions in the
// array form: title is element 0, kind is 1 and schema is 13, fourteen elements in all.
struct Example {
    std::string title;
    std::string kind;
    std::uint32_t count = 0;
    std::uint64_t size = 0;
    bool enabled = false;
    std::optional<std::string> note;
    std::optional<Mode> mode;
    Mode speed = Mode::Fast;
    std::vector<std::string> tags;
    std::map<std::string, std::uint32_t> limits;
    std::vector<Part> parts;
    std::optional<Part> main_part;
    json::Value extra;
    std::uint32_t schema = 2;
};

inline std::string check_schema(const std::uint32_t& v) {
    return v == 2 ? std::string() : "unsupported schema " + std::to_string(v);
}
// Supplies the starting object for a read, so a text that leaves out kind gets "plain" rather than
// an empty string, as the test with only title and size shows.
inline Example make_default_example() {
    Example e;
    e.kind = "plain";
    return e;
}

constexpr auto json_record(json::Tag<Example>) {
    using json::field;
    // .also adds data_kind as a second key for kind, which is why match_field resolves that name
    // to index 1.
    return json::record<Example>("Example",
                                 field("title", &Example::title, json::required),
                                 field("kind", &Example::kind, json::defaulted).also("data_kind"),
                                 field("count", &Example::count, json::defaulted),
                                 field("size", &Example::size, json::required),
                                 field("enabled", &Example::enabled, json::defaulted),
                                 field("note", &Example::note, json::optional),
                                 field("mode", &Example::mode, json::defaulted),
                                 field("speed", &Example::speed, json::defaulted),
                                 field("tags", &Example::tags, json::defaulted),
                                 field("limits", &Example::limits, json::defaulted),
                                 field("parts", &Example::parts, json::defaulted),
                                 field("main_part", &Example::main_part, json::optional),
                                 field("extra", &Example::extra, json::defaulted),
                                 field("schema", &Example::schema, json::defaulted).checked(&check_schema))
        .defaults(&make_default_example);
}

namespace {

TEST(DocumentedExample, ObjectAndArrayForms) {
    auto a = json::parse<Example>(
        R"({"title":"t","size":9,"data_kind":"k","mode":{"slow":null},"limits":{"b":2,"a":1},"parts":[{"name":"p"},["q"]],"extra":{"z":[1.5]}})");
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(a->kind, "k");
    EXPECT_EQ(a->mode, Mode::Slow);
    EXPECT_EQ(a->parts.size(), 2u);
    // The written form lists every field in declaration order under its first key, with absent
    // optionals as null and the enum as its plain name. The std::map limits comes out in key
    // order, a then b, though the text gave b first.
    EXPECT_EQ(json::to_json(*a),
              R"({"title":"t","kind":"k","count":0,"size":9,"enabled":false,"note":null,"mode":"slow","speed":"fast","tags":[],"limits":{"a":1,"b":2},"parts":[{"name":"p"},{"name":"q"}],"main_part":null,"extra":{"z":[1.5]},"schema":2})");

    // The array form: `note` (optional) needs its element, `mode` to `parts` may be
    // cut, `main_part` (optional) needs its element again, `extra` and `schema` may be cut.
    auto b = json::parse<Example>(R"(["t","k",1,2,true,null,null,"fast",[],{},[],null])");
    ASSERT_TRUE(b.ok()) << b.error();
    EXPECT_EQ(b->kind, "k");
    EXPECT_EQ(b->schema, 2u);
    // The error names the index of the first field past the cut that may not be left out: 5 (note)
    // for five elements, and 11 (main_part) for six, since indexes 6 to 10 are defaulted.
    EXPECT_EQ(json::parse<Example>(R"(["t","k",1,2,true])").error(),
              "invalid length 5, expected struct Example with 14 elements at line 1 column 18");
    EXPECT_EQ(json::parse<Example>(R"(["t","k",1,2,true,null])").error(),
              "invalid length 11, expected struct Example with 14 elements at line 1 column 23");
    EXPECT_EQ(json::parse<Example>(R"({"size":1})").error(), "missing field `title` at line 1 column 10");
    EXPECT_EQ(json::parse<Example>(R"({"title":"t","size":1})")->kind, "plain");
    // The schema check runs on the value once it is read, and its message gets the position
    // appended.
    EXPECT_EQ(json::parse<Example>(R"({"title":"t","size":1,"schema":3})").error(),
              "unsupported schema 3 at line 1 column 33");
    EXPECT_EQ(json::match_field<Example>("data_kind").value(), 1u);
}

}  // namespace
}  // namespace vesk::facts_example
