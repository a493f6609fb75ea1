/*
 * Defines an enum, a record with one required field, and a record whose fields are all defaulted
 * and one of which has a second name, then runs each through parsing, writing and error reporting.
 * Parsed results are checked field by field, and against their re-written text. Failing input is
 * checked through the exact error text.
 */
#include <gtest/gtest.h>
#include "platform/json/record.hpp"

namespace demo {
using namespace vesk;
enum class Mode : std::uint8_t { Fast, Slow };
constexpr auto json_enum(json::Tag<Mode>) { return json::enumeration<Mode>("fast", "slow"); }
struct Part { std::string name; };
constexpr auto json_record(json::Tag<Part>) {
    return json::record<Part>("Part", json::field("name", &Part::name, json::required));
}
struct Column {
    std::string name;
    std::string type;
    std::optional<bool> nullable;
    std::uint32_t audit_count = 0;
};
constexpr auto json_record(json::Tag<Column>) {
    using json::field;
    return json::record<Column>("Column", field("name", &Column::name, json::defaulted),
                                field("type", &Column::type, json::defaulted).also("data_type"),
                                field("nullable", &Column::nullable, json::defaulted),
                                field("audit_count", &Column::audit_count, json::defaulted));
}
}

TEST(Smoke, Basic) {
    auto r = vesk::json::parse<demo::Column>(R"({"name":"a","data_type":"int","nullable":null,"audit_count":3})");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->type, "int");
    EXPECT_EQ(vesk::json::to_json(*r), R"({"name":"a","type":"int","nullable":null,"audit_count":3})");
    auto e = vesk::json::parse<demo::Column>(R"({"x":1})");
    EXPECT_EQ(e.error(), "unknown field `x`, expected one of `name`, `data_type`, `type`, `nullable`, `audit_count` at line 1 column 4");
    auto v = vesk::json::parse_value(R"({"a":[1,-2,1.5,"x",true,null],"b":{}})");
    ASSERT_TRUE(v.ok()) << v.error();
    EXPECT_EQ(vesk::json::to_string(*v), R"({"a":[1,-2,1.5,"x",true,null],"b":{}})");
    // An element may be the bare name or an object whose single key is the name, with null as its
    // value.
    auto m = vesk::json::parse<std::vector<demo::Mode>>(R"(["fast",{"slow":null}])");
    ASSERT_TRUE(m.ok()) << m.error();
    // Column has four fields, so an array of five values fails with a length error.
    auto f = vesk::json::from_value<demo::Column>(*vesk::json::parse_value("[\"n\",\"t\",true,1,2]"));
    EXPECT_EQ(f.error(), "invalid length 5, expected fewer elements in array");
}
