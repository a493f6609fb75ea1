/*
 * Exercises the record layer: parse<T> reading a record straight from text, from_value<T> reading
 * it from a parsed Value tree, to_json and to_value writing it back, and match_field with
 * match_variant. Each record is declared by a json_record(Tag<T>) function that lists its fields
 * in order as required, optional or defaulted, with an optional record default and per-field
 * checks. A record reads from an object by key or alias, or from an array by position, where
 * elements can be left off the end only while every field left is defaulted. Text errors end with
 * a line and column, tree errors with none, and fuzz rounds at the end check that the two readers
 * agree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/record.hpp"
#include "test_support/json_records.hpp"

// Records shaped like the system's own, declared the way the record headers declare
// theirs, to exercise every rule of the reading algorithm.
namespace rec {
using namespace vesk;

using json::testing::Column;

// Six required fields: every object must name all six, and the array form needs exactly six
// elements.
struct Fault {
    std::string code, path;
    std::uint64_t line = 0, column = 0;
    std::string message, remediation;
    bool operator==(const Fault&) const = default;
};
constexpr auto json_record(json::Tag<Fault>) {
    using json::field;
    return json::record<Fault>("Fault", field("code", &Fault::code, json::required),
                               field("path", &Fault::path, json::required),
                               field("line", &Fault::line, json::required),
                               field("column", &Fault::column, json::required),
                               field("message", &Fault::message, json::required),
                               field("remediation", &Fault::remediation, json::required));
}

// Optional fields may be left out of an object, but in the array form each still needs an element,
// null when absent. nullable is required in both forms.
struct ConstantMetadata {
    std::string logical_type;
    std::optional<std::string> collection_kind;
    std::optional<std::uint64_t> item_count;
    bool nullable = false;
    std::optional<std::string> render_as;
};
constexpr auto json_record(json::Tag<ConstantMetadata>) {
    using json::field;
    using M = ConstantMetadata;
    return json::record<M>("ConstantMetadata", field("logical_type", &M::logical_type, json::required),
                           field("collection_kind", &M::collection_kind, json::optional),
                           field("item_count", &M::item_count, json::optional),
                           field("nullable", &M::nullable, json::required),
                           field("render_as", &M::render_as, json::optional));
}

enum class Kind : std::uint8_t { Macro, Enum, Constant };
// Variant names are matched exactly, in declaration order: "macro", "enum", "constant".
constexpr auto json_enum(json::Tag<Kind>) { return json::enumeration<Kind>("macro", "enum", "constant"); }

// Both fields are defaulted, so {} or a missing metadata member leaves them empty.
struct Metadata {
    std::optional<std::vector<std::string>> macro;
    std::optional<ConstantMetadata> constant;
};
constexpr auto json_record(json::Tag<Metadata>) {
    using json::field;
    return json::record<Metadata>("Metadata", field("macro", &Metadata::macro, json::defaulted),
                                  field("constant", &Metadata::constant, json::defaulted));
}

// Fifteen fields: elements 9 to 12 may be cut, 13 is required again.
struct Declaration {
    // Fields 0 to 7 are each required or optional, so an array cut anywhere inside them is named
    // at its own length.
    std::string identity;
    Kind kind = Kind::Macro;
    std::string name;
    std::optional<std::string> owner;
    std::string path;
    std::uint64_t line = 0, column = 0;
    Kind scope = Kind::Macro;
    std::optional<std::string> role, visibility, role_root, bucket_path;
    // Required after the defaulted run of role through bucket_path, so an array may not stop
    // inside that run.
    std::string ownership_root;
    std::optional<std::string> owning_path;
    Metadata metadata;
};
constexpr auto json_record(json::Tag<Declaration>) {
    using json::field;
    using D = Declaration;
    return json::record<D>("Declaration", field("identity", &D::identity, json::required),
                           field("kind", &D::kind, json::required), field("name", &D::name, json::required),
                           field("owner", &D::owner, json::optional), field("path", &D::path, json::required),
                           field("line", &D::line, json::required), field("column", &D::column, json::required),
                           field("scope", &D::scope, json::required), field("role", &D::role, json::defaulted),
                           field("visibility", &D::visibility, json::defaulted),
                           field("role_root", &D::role_root, json::defaulted),
                           field("bucket_path", &D::bucket_path, json::defaulted),
                           field("ownership_root", &D::ownership_root, json::required),
                           field("owning_path", &D::owning_path, json::optional),
                           field("metadata", &D::metadata, json::required));
}

// Both fields are defaulted with no record default, so a given {} or [] leaves enabled false, even
// where Config's default has it true.
struct Cache {
    bool enabled = false;
    bool require_cacheable = false;
};
constexpr auto json_record(json::Tag<Cache>) {
    using json::field;
    return json::record<Cache>("Cache", field("enabled", &Cache::enabled, json::defaulted),
                               field("require_cacheable", &Cache::require_cacheable, json::defaulted));
}

struct Layout {
    std::vector<std::string> levels;
    std::vector<std::string> domain_roots;
};
// Record default for Layout, with four levels and no domain roots. Any layout read that leaves a
// key out takes that key's value from here.
inline Layout make_default_layout() { return Layout{{"staging", "intermediate/clean", "intermediate/enriched", "mart"}, {}}; }
constexpr auto json_record(json::Tag<Layout>) {
    using json::field;
    return json::record<Layout>("Layout", field("levels", &Layout::levels, json::defaulted),
                                field("domain_roots", &Layout::domain_roots, json::defaulted))
        .defaults(&make_default_layout);
}

struct Config {
    std::vector<std::string> select;
    std::map<std::string, std::uint32_t> thresholds;
    std::map<std::string, std::map<std::string, json::Value>> rule_options;
    Layout layout = make_default_layout();
    Cache cache;
};
// The starting object for a Config read: the only change from the member initializers is that the
// cache is turned on.
inline Config make_default_config() {
    Config c;
    c.cache.enabled = true;
    return c;
}
constexpr auto json_record(json::Tag<Config>) {
    using json::field;
    return json::record<Config>("Config", field("select", &Config::select, json::defaulted),
                                field("thresholds", &Config::thresholds, json::defaulted),
                                field("rule_options", &Config::rule_options, json::defaulted),
                                field("layout", &Config::layout, json::defaulted),
                                field("cache", &Config::cache, json::defaulted))
        .defaults(&make_default_config);
}

// Accepts only 2. In text reads the returned message gets a position appended and becomes the
// read's error.
inline std::string check_schema_version(const std::uint32_t& v) {
    if (v == 2) return {};
    return "unsupported scope metadata schema version " + std::to_string(v) + "; expected 2";
}

// All three fields are required, and schema_version is checked as soon as it is read.
struct Index {
    std::uint32_t schema_version = 2;
    std::vector<std::string> roots;
    bool complete = false;
};
constexpr auto json_record(json::Tag<Index>) {
    using json::field;
    return json::record<Index>(
        "Index", field("schema_version", &Index::schema_version, json::required).checked(&check_schema_version),
        field("roots", &Index::roots, json::required), field("complete", &Index::complete, json::required));
}

// payload is a free-form Value kept in the key order of its text. Being required, it must appear
// even when it holds only null.
struct Spec {
    std::string program;
    std::vector<std::string> arguments;
    std::uint64_t timeout_millis = 0;
    json::Value payload;
};
constexpr auto json_record(json::Tag<Spec>) {
    using json::field;
    return json::record<Spec>("Spec", field("program", &Spec::program, json::required),
                              field("arguments", &Spec::arguments, json::required),
                              field("timeout_millis", &Spec::timeout_millis, json::required),
                              field("payload", &Spec::payload, json::required));
}

// A record that holds a list of its own type. Both fields are defaulted, so a leaf may omit
// children and is written with children as [].
struct Node {
    std::string name;
    std::vector<Node> children;
};
constexpr auto json_record(json::Tag<Node>) {
    using json::field;
    return json::record<Node>("Node", field("name", &Node::name, json::defaulted),
                              field("children", &Node::children, json::defaulted));
}

// Every field is defaulted, so {} and [] read to these member values, with cache.enabled true
// coming from make_default_config.
struct Request {
    std::uint32_t version = 1;
    std::string project_dir = ".";
    Config config = make_default_config();
    std::vector<Column> columns;
    Index index;
    std::optional<Spec> host;
    std::optional<std::string> fingerprint;
};
constexpr auto json_record(json::Tag<Request>) {
    using json::field;
    using R = Request;
    return json::record<R>("Request", field("version", &R::version, json::defaulted),
                           field("project_dir", &R::project_dir, json::defaulted),
                           field("config", &R::config, json::defaulted), field("columns", &R::columns, json::defaulted),
                           field("index", &R::index, json::defaulted), field("host", &R::host, json::defaulted),
                           field("fingerprint", &R::fingerprint, json::defaulted));
}

struct Member {
    std::string name;
    json::Value value;
};
constexpr auto json_record(json::Tag<Member>) {
    using json::field;
    return json::record<Member>("Member", field("name", &Member::name, json::defaulted),
                                field("value", &Member::value, json::defaulted));
}

// The same columns as Request's, read as a long list.
struct Batch {
    // Read through LongListCodec. The tests below require the same results and errors as Request's
    // plain list, and a capacity bounded by the text.
    std::vector<Column> columns;
    std::string tail;
};
constexpr auto json_record(json::Tag<Batch>) {
    using json::field;
    using R = Batch;
    return json::record<R>("Batch", json::field_as<json::LongListCodec<Column>>("columns", &R::columns, json::defaulted),
                           field("tail", &R::tail, json::defaulted));
}

}  // namespace rec

namespace vesk::json {
namespace {

// Gives "<ok>" on success, so a row that wrongly parses shows up in the comparison.
template <class T>
std::string error_of(std::string_view text) {
    auto r = parse<T>(text);
    return r.ok() ? std::string("<ok>") : r.error();
}

// A failed parse is recorded without stopping the test and yields a value-initialized T.
template <class T>
T ok(std::string_view text) {
    auto r = parse<T>(text);
    EXPECT_TRUE(r.ok()) << text << ": " << r.error();
    return r.ok() ? std::move(r).value() : T{};
}

// Parses the text to a tree first, expecting success, then reads T from the tree, so any error
// carries no position.
template <class T>
std::string value_error_of(std::string_view text) {
    auto v = parse_value(text);
    EXPECT_TRUE(v.ok());
    auto r = from_value<T>(*v);
    return r.ok() ? std::string("<ok>") : r.error();
}

struct Case {
    std::string text;
    std::string error;
};

TEST(Record, ColumnForms) {
    // Column reads from an object in any key order, from an array by position with trailing
    // elements cut, and even from []. A null nullable stays empty.
    const rec::Column a = ok<rec::Column>(R"({"audit_count":3,"nullable":true,"data_type":"int","name":"id"})");
    EXPECT_EQ(a.name, "id");
    EXPECT_EQ(a.type, "int");
    EXPECT_EQ(a.nullable, true);
    EXPECT_EQ(a.audit_count, 3u);
    const rec::Column b = ok<rec::Column>(R"(["id"])");
    EXPECT_EQ(b.name, "id");
    EXPECT_EQ(b.type, "");
    EXPECT_FALSE(b.nullable.has_value());
    EXPECT_TRUE(ok<rec::Column>("[]").name.empty());
    EXPECT_EQ(ok<rec::Column>(R"(["id","int",null,7])").audit_count, 7u);
    EXPECT_FALSE(ok<rec::Column>(R"({"nullable":null})").nullable.has_value());
    // Written with the first key, every field, an absent optional as null.
    EXPECT_EQ(to_json(a), R"({"name":"id","type":"int","nullable":true,"audit_count":3})");
    EXPECT_EQ(to_json(b), R"({"name":"id","type":"","nullable":null,"audit_count":0})");
    // to_value followed by to_string writes the same text as to_json.
    EXPECT_EQ(to_string(to_value(a)), to_json(a));
}

TEST(Record, ColumnErrors) {
    // Key errors point at the key's closing quote, as {"Name":"x"} does at column 7. A wrong
    // scalar is placed at the value's last byte, and a list or map given for a scalar at its
    // opening bracket. An integer out of u32 range is an invalid value, but any Float, even 1e3 or
    // -0, is an invalid type, printed as 1000.0 or -0.0.
    const Case cases[] = {
        {R"({"Name":"x"})", "unknown field `Name`, expected one of `name`, `data_type`, `type`, `nullable`, `audit_count` at line 1 column 7"},
        {R"({"type":"a","data_type":"b"})", "duplicate field `type` at line 1 column 23"},
        {R"({"data_type":"a", "type" :"b"})", "duplicate field `type` at line 1 column 25"},
        {R"({"name":null})", "invalid type: null, expected a string at line 1 column 12"},
        {R"({"name":[1]})", "invalid type: sequence, expected a string at line 1 column 9"},
        {R"({"name":{}})", "invalid type: map, expected a string at line 1 column 9"},
        {R"({"name":5})", "invalid type: integer `5`, expected a string at line 1 column 9"},
        {R"({"nullable":"yes"})", "invalid type: string \"yes\", expected a boolean at line 1 column 17"},
        {R"({"audit_count":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 25"},
        {R"({"audit_count":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 17"},
        {R"({"audit_count":1.5})", "invalid type: floating point `1.5`, expected u32 at line 1 column 18"},
        {R"({"audit_count":1e3})", "invalid type: floating point `1000.0`, expected u32 at line 1 column 18"},
        {R"({"audit_count":-0})", "invalid type: floating point `-0.0`, expected u32 at line 1 column 17"},
        {R"({"audit_count":null})", "invalid type: null, expected u32 at line 1 column 19"},
        {R"(["a","b",null,1,2])", "trailing characters at line 1 column 17"},
        {R"(["a","b",null,1,])", "trailing comma at line 1 column 17"},
        {R"(["a","b",null,1 , ])", "trailing comma at line 1 column 19"},
        {"5", "invalid type: integer `5`, expected struct Column at line 1 column 1"},
        {"null", "invalid type: null, expected struct Column at line 1 column 4"},
        {"\"x\"", "invalid type: string \"x\", expected struct Column at line 1 column 3"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of<rec::Column>(c.text), c.error) << c.text;
    // 4294967295 is the largest u32, so it is accepted where 4294967296 failed.
    EXPECT_EQ(ok<rec::Column>(R"({"audit_count":4294967295})").audit_count, 4294967295u);
}

TEST(Record, FaultFromText) {
    const rec::Fault expected{"QVRTS201", "models/orders.sql", 3, 7, "m", "r"};
    // Key order does not matter, and the array form takes the six values in declaration order.
    EXPECT_EQ(ok<rec::Fault>(R"({"code":"QVRTS201","path":"models/orders.sql","line":3,"column":7,"message":"m","remediation":"r"})"), expected);
    EXPECT_EQ(ok<rec::Fault>(R"({"remediation":"r","message":"m","column":7,"line":3,"path":"models/orders.sql","code":"QVRTS201"})"), expected);
    EXPECT_EQ(ok<rec::Fault>(R"(["QVRTS201","models/orders.sql",3,7,"m","r"])"), expected);
    EXPECT_EQ(to_json(expected), R"({"code":"QVRTS201","path":"models/orders.sql","line":3,"column":7,"message":"m","remediation":"r"})");
    // A u64 field takes its full range in the array form too.
    EXPECT_EQ(ok<rec::Fault>(R"(["a","b",18446744073709551615,0,"",""])").line, 18446744073709551615ull);
    // A missing field is reported at the closing brace, so {"code":"A" } names path at column 13,
    // the brace after the space. An empty array is a length error of 0 at its closing bracket.
    const Case cases[] = {
        {"{}", "missing field `code` at line 1 column 2"},
        {R"({"code":"A" })", "missing field `path` at line 1 column 13"},
        {R"({"code":"A","path":"p","line":1,"column":1,"message":"m","remediation":null})", "invalid type: null, expected a string at line 1 column 75"},
        {R"({"severity":1})", "unknown field `severity`, expected one of `code`, `path`, `line`, `column`, `message`, `remediation` at line 1 column 11"},
        {R"({"code":"A","code":"B"})", "duplicate field `code` at line 1 column 18"},
        {R"({"line":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 10"},
        {R"({"line":1.5})", "invalid type: floating point `1.5`, expected u64 at line 1 column 11"},
        {R"({"line":18446744073709551616})", "invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 column 28"},
        {R"({"line":"1"})", "invalid type: string \"1\", expected u64 at line 1 column 11"},
        {R"(["a","b",1,2,"m"])", "invalid length 5, expected struct Fault with 6 elements at line 1 column 17"},
        {"[ ]", "invalid length 0, expected struct Fault with 6 elements at line 1 column 3"},
        {R"(["a","b",1,2,"m","r",7])", "trailing characters at line 1 column 22"},
        {R"(["a","b",1,2,"m","r",])", "trailing comma at line 1 column 22"},
        {R"(["a","b",1,2,"m","r"] 7)", "trailing characters at line 1 column 23"},
        // The first error in text order wins: an unknown key before a bad value.
        {R"({"zz":1,"line":-1})", "unknown field `zz`, expected one of `code`, `path`, `line`, `column`, `message`, `remediation` at line 1 column 5"},
        {R"({"line":-1,"zz":1})", "invalid value: integer `-1`, expected u64 at line 1 column 10"},
        // A repeated key fails before its value is read.
        {R"({"code":"A","code":nul)", "duplicate field `code` at line 1 column 18"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of<rec::Fault>(c.text), c.error) << c.text;
}

TEST(Record, FaultsFromAParsedValue) {
    // Tree errors carry no position, and a list reports its element's own error. An array longer
    // than the record first reads the record's elements with their checks, then fails for length.
    const Case cases[] = {
        {"{}", "invalid type: map, expected a sequence"},
        {"[5]", "invalid type: integer `5`, expected struct Fault"},
        {"[null]", "invalid type: null, expected struct Fault"},
        {"[{}]", "missing field `code`"},
        {R"([{"Code":"x"}])", "unknown field `Code`, expected one of `code`, `path`, `line`, `column`, `message`, `remediation`"},
        {R"([["a","b",1,2,"m"]])", "invalid length 5, expected struct Fault with 6 elements"},
        {R"([["a","b",1,2,"m","r",7]])", "invalid length 7, expected fewer elements in array"},
        // The first six elements are read, with their checks, before the length.
        {R"([["a","b",-1,2,"m","r",7]])", "invalid value: integer `-1`, expected u64"},
        {R"([{"code":"A","path":"p","line":1,"column":1,"message":"m","remediation":null}])", "invalid type: null, expected a string"},
    };
    for (const Case& c : cases) EXPECT_EQ(value_error_of<std::vector<rec::Fault>>(c.text), c.error) << c.text;
    // The tree already kept only the last of the two code keys, so this reads with code B, where
    // the text reader would report a duplicate.
    auto v = parse_value(R"([{"code":"A","code":"B","path":"p","line":1,"column":2,"message":"m","remediation":""},["c","p",3,4,"m","r"]])");
    auto faults = from_value<std::vector<rec::Fault>>(*v);
    ASSERT_TRUE(faults.ok()) << faults.error();
    ASSERT_EQ(faults->size(), 2u);
    EXPECT_EQ((*faults)[0].code, "B");
    EXPECT_EQ((*faults)[1].column, 4u);
    // An empty list reads as an empty vector.
    EXPECT_TRUE(from_value<std::vector<rec::Fault>>(*parse_value("[]"))->empty());
}

TEST(Record, OptionalFieldsThatMayNotBeCut) {
    // Optional fields given as null in the array form read as empty.
    const rec::ConstantMetadata m = ok<rec::ConstantMetadata>(R"(["int",null,null,false,null])");
    EXPECT_EQ(m.logical_type, "int");
    EXPECT_FALSE(m.collection_kind || m.item_count || m.render_as);
    // Four elements stop before render_as, which is optional and so needs its element. The length
    // error therefore names 4.
    EXPECT_EQ(error_of<rec::ConstantMetadata>(R"(["int",null,null,false])"),
              "invalid length 4, expected struct ConstantMetadata with 5 elements at line 1 column 23");
    EXPECT_EQ(error_of<rec::ConstantMetadata>("{}"), "missing field `logical_type` at line 1 column 2");
    const rec::ConstantMetadata o = ok<rec::ConstantMetadata>(R"({"nullable":true,"logical_type":"t"})");
    EXPECT_TRUE(o.nullable);
    EXPECT_FALSE(o.item_count.has_value());
    EXPECT_EQ(*ok<rec::ConstantMetadata>(R"({"nullable":true,"logical_type":"t","item_count":18446744073709551615})").item_count,
              18446744073709551615ull);
    EXPECT_EQ(error_of<rec::ConstantMetadata>(R"({"item_count":1e3})"),
              "invalid type: floating point `1000.0`, expected u64 at line 1 column 17");
    // nulx fails in the text reader as a syntax error, before any type check.
    EXPECT_EQ(error_of<rec::ConstantMetadata>(R"({"item_count":nulx})"), "expected ident at line 1 column 18");
    // A first occurrence with null counts as given.
    EXPECT_EQ(error_of<rec::ConstantMetadata>(R"({"render_as":null,"render_as":"x"})"),
              "duplicate field `render_as` at line 1 column 29");
}

TEST(Record, LengthErrorNamesTheFirstFieldWithoutElementOrDefault) {
    // One valid element per field, in declaration order. A prefix of n of them tests each length,
    // and all fifteen read.
    const std::string elements[] = {R"("id")", R"("macro")", R"("n")", "null", R"("p")", "1", "2", R"("constant")",
                                    R"("r")", R"("v")", R"("rr")", R"("b")", R"("o")", "null", "{}"};
    for (int n = 0; n <= 15; ++n) {
        std::string text = "[";
        for (int i = 0; i < n; ++i) text += (i ? "," : "") + elements[i];
        text += "]";
        auto r = parse<rec::Declaration>(text);
        if (n == 15) {
            ASSERT_TRUE(r.ok()) << r.error();
            continue;
        }
        // The named index is the first field past the cut that is not defaulted: n itself up to 7,
        // then 12 (ownership_root) for n from 8 to 12, since role through bucket_path are
        // defaulted, then n again. For n = 9, fields 9 to 11 are defaulted, so 12 is named.
        const int named = n <= 7 ? n : (n <= 12 ? 12 : n);
        ASSERT_FALSE(r.ok()) << text;
        EXPECT_EQ(r.error().substr(0, r.error().find(" at line")),
                  "invalid length " + std::to_string(named) + ", expected struct Declaration with 15 elements")
            << text;
    }
    // With elements 9 to 12 present the record is whole.
    const std::string text = R"(["id","enum","n",null,"p",1,2,"macro",null,"v",null,"b","o","op",{"constant":["int",null,null,true,null]}])";
    const rec::Declaration d = ok<rec::Declaration>(text);
    EXPECT_EQ(d.kind, rec::Kind::Enum);
    EXPECT_EQ(d.scope, rec::Kind::Macro);
    EXPECT_EQ(*d.visibility, "v");
    EXPECT_FALSE(d.role.has_value());
    EXPECT_TRUE(d.metadata.constant->nullable);
    EXPECT_FALSE(d.metadata.macro.has_value());
    // A null for the enum is reported as "expected value" at the null's first byte, column 9.
    EXPECT_EQ(error_of<rec::Declaration>(R"({"kind":null})"), "expected value at line 1 column 9");
    EXPECT_EQ(error_of<rec::Declaration>(R"({"metadata":null})"),
              "invalid type: null, expected struct Metadata at line 1 column 16");
    // Variant names are case-sensitive, so "Macro" is unknown.
    EXPECT_EQ(error_of<rec::Declaration>(R"({"kind":"Macro"})"),
              "unknown variant `Macro`, expected one of `macro`, `enum`, `constant` at line 1 column 15");
}

TEST(Record, NestedRecordsTakeTheirOwnDefaults) {
    // A Config read starts from make_default_config, but a nested record that is given starts from
    // that record's own default. So {} leaves the cache on while {"cache":{}} turns it off, and
    // layout keeps its four levels unless levels itself is given.
    const rec::Config absent = ok<rec::Config>("{}");
    EXPECT_TRUE(absent.cache.enabled);
    EXPECT_EQ(absent.layout.levels.size(), 4u);
    EXPECT_TRUE(ok<rec::Config>("[]").cache.enabled);
    EXPECT_FALSE(ok<rec::Config>(R"({"cache":{}})").cache.enabled);
    EXPECT_FALSE(ok<rec::Config>(R"({"cache":[]})").cache.enabled);
    // In Cache's array form the first element is enabled.
    EXPECT_TRUE(ok<rec::Config>(R"({"cache":[true]})").cache.enabled);
    EXPECT_EQ(ok<rec::Config>(R"({"layout":{"domain_roots":["d"]}})").layout.levels.size(), 4u);
    EXPECT_TRUE(ok<rec::Config>(R"({"layout":{"levels":[]}})").layout.levels.empty());
    EXPECT_EQ(to_json(absent),
              R"({"select":[],"thresholds":{},"rule_options":{},"layout":{"levels":["staging","intermediate/clean","intermediate/enriched","mart"],"domain_roots":[]},"cache":{"enabled":true,"require_cacheable":false}})");
    // thresholds keeps the last of the two b values and writes its keys sorted. Inside
    // rule_options the std::map levels are sorted, while the free-form Value keeps q before p as
    // given.
    const rec::Config m = ok<rec::Config>(R"({"thresholds":{"b":1,"a":2,"b":3},"rule_options":{"X":{"z":{"q":1,"p":[]},"a":null}}})");
    EXPECT_EQ(to_json(m.thresholds), R"({"a":2,"b":3})");
    EXPECT_EQ(to_json(m.rule_options), R"({"X":{"a":null,"z":{"q":1,"p":[]}}})");
    // The first bad member in text order is reported and reading stops there, so
    // {"select":1,"cache":1} names select. A sixth array element is trailing text, because Config
    // has five fields.
    const Case cases[] = {
        {R"({"select":null})", "invalid type: null, expected a sequence at line 1 column 14"},
        {R"({"select":[1]})", "invalid type: integer `1`, expected a string at line 1 column 12"},
        {R"({"thresholds":[]})", "invalid type: sequence, expected a map at line 1 column 15"},
        {R"({"thresholds":{"a":-1}})", "invalid value: integer `-1`, expected u32 at line 1 column 21"},
        {R"({"cache":null})", "invalid type: null, expected struct Cache at line 1 column 13"},
        {R"({"cache":{"enabled":true,"x":1}})", "unknown field `x`, expected `enabled` or `require_cacheable` at line 1 column 28"},
        {R"({"select":1,"cache":1})", "invalid type: integer `1`, expected a sequence at line 1 column 11"},
        {R"([[],{},{},{},{},5])", "trailing characters at line 1 column 17"},
        {R"([[],{},{},{},{},])", "trailing comma at line 1 column 17"},
        {"5", "invalid type: integer `5`, expected struct Config at line 1 column 1"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of<rec::Config>(c.text), c.error) << c.text;
}

// A check runs as soon as its field's value is read, before any later member. Its failure
// therefore wins over a later unknown key or a later repeat of the same key, while an earlier
// error in the text wins over it. A value that fails its type or range never reaches the check.
TEST(Record, FieldCheckFailsAtItsPlace) {
    const Case cases[] = {
        {R"({"schema_version":3})", "unsupported scope metadata schema version 3; expected 2 at line 1 column 20"},
        {R"({"schema_version":3 , "zz":1})", "unsupported scope metadata schema version 3; expected 2 at line 1 column 20"},
        {R"({"schema_version":3 })", "unsupported scope metadata schema version 3; expected 2 at line 1 column 21"},
        {R"({"zz":1,"schema_version":3})", "unknown field `zz`, expected one of `schema_version`, `roots`, `complete` at line 1 column 5"},
        {R"({"roots":[1],"schema_version":3})", "invalid type: integer `1`, expected a string at line 1 column 11"},
        {R"({"schema_version":3,"schema_version":2})", "unsupported scope metadata schema version 3; expected 2 at line 1 column 19"},
        {R"({"schema_version":2,"schema_version":2})", "duplicate field `schema_version` at line 1 column 36"},
        {R"({"schema_version":0})", "unsupported scope metadata schema version 0; expected 2 at line 1 column 20"},
        {R"({"schema_version":"2"})", "invalid type: string \"2\", expected u32 at line 1 column 21"},
        {R"({"schema_version":2.5})", "invalid type: floating point `2.5`, expected u32 at line 1 column 21"},
        {R"({"schema_version":4294967298})", "invalid value: integer `4294967298`, expected u32 at line 1 column 28"},
        {R"({"schema_version":2})", "missing field `roots` at line 1 column 20"},
        {"{}", "missing field `schema_version` at line 1 column 2"},
        {R"([3, "x"])", "unsupported scope metadata schema version 3; expected 2 at line 1 column 4"},
        {R"([3])", "unsupported scope metadata schema version 3; expected 2 at line 1 column 3"},
        {R"([2])", "invalid length 1, expected struct Index with 3 elements at line 1 column 3"},
    };
    // In the array form the check runs on element 0 before the length is judged: [3] fails the
    // check, while [2] passes it and then fails for length 1.
    for (const Case& c : cases) EXPECT_EQ(error_of<rec::Index>(c.text), c.error) << c.text;
}

TEST(Record, RecordDefaultFillsLeftOutKeys) {
    // Both forms may leave out every field, since all of Request's fields are defaulted.
    for (std::string_view text : {"{}", "[]", " [ ] "}) {
        const rec::Request r = ok<rec::Request>(text);
        EXPECT_EQ(r.version, 1u);
        EXPECT_EQ(r.project_dir, ".");
        EXPECT_TRUE(r.config.cache.enabled);
        EXPECT_EQ(r.index.schema_version, 2u);
        EXPECT_FALSE(r.host || r.fingerprint);
    }
    // [2] supplies version and keeps the other six defaults.
    EXPECT_EQ(ok<rec::Request>("[2]").version, 2u);
    EXPECT_EQ(ok<rec::Request>(R"({"version":2})").project_dir, ".");
    // A null for a defaulted optional reads as empty, while an empty string is a present value.
    EXPECT_FALSE(ok<rec::Request>(R"({"host":null,"fingerprint":null})").host.has_value());
    EXPECT_EQ(*ok<rec::Request>(R"({"fingerprint":""})").fingerprint, "");
    const rec::Request full = ok<rec::Request>(
        R"({"host":{"program":"p","arguments":["a"],"timeout_millis":5,"payload":{"z":1,"a":[true]}},"columns":[{"name":"c"},["d","int"]]})");
    ASSERT_TRUE(full.host.has_value());
    EXPECT_EQ(to_string(full.host->payload), R"({"z":1,"a":[true]})");
    ASSERT_EQ(full.columns.size(), 2u);
    EXPECT_EQ(full.columns[1].type, "int");
    // A null still counts as given for the duplicate check. An array with more than seven elements
    // fails with trailing characters at the eighth, the 0 at column 73.
    const Case cases[] = {
        {R"({"Version":1})", "unknown field `Version`, expected one of `version`, `project_dir`, `config`, `columns`, `index`, `host`, `fingerprint` at line 1 column 10"},
        {R"({"columns":[],"columns":[]})", "duplicate field `columns` at line 1 column 23"},
        {R"({"host":null,"host":null})", "duplicate field `host` at line 1 column 19"},
        {R"({"host":nulx})", "expected ident at line 1 column 12"},
        {R"({"host":5})", "invalid type: integer `5`, expected struct Spec at line 1 column 9"},
        {R"({"host":{"program":"p"}})", "missing field `arguments` at line 1 column 23"},
        {R"({"columns":{}})", "invalid type: map, expected a sequence at line 1 column 12"},
        {R"({"columns":[{},]})", "trailing comma at line 1 column 16"},
        {R"({"columns":[{} {}]})", "expected `,` or `]` at line 1 column 16"},
        {R"({"columns":[)", "EOF while parsing a list at line 1 column 12"},
        {R"({"columns":[{},)", "EOF while parsing a value at line 1 column 15"},
        {R"({"columns":[{"name":1}]})", "invalid type: integer `1`, expected a string at line 1 column 21"},
        {R"({"columns":[["a","b",null,0,9]]})", "trailing characters at line 1 column 29"},
        {R"({"index":{}})", "missing field `schema_version` at line 1 column 11"},
        {R"({"index":null})", "invalid type: null, expected struct Index at line 1 column 13"},
        {R"({"version":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 13"},
        {R"({"config":null})", "invalid type: null, expected struct Config at line 1 column 14"},
        {R"([1,".",{},[],{"schema_version":2,"roots":[],"complete":false},null,null,0])", "trailing characters at line 1 column 73"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"{}\n\t \r\n", "<ok>"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of<rec::Request>(c.text), c.error) << c.text;
}

TEST(Record, ListsKeepOrderAndGrowWithoutLimit) {
    // A list has no length cap: 1000 object-form columns read in order.
    std::string text = "{\"columns\":[";
    for (int i = 0; i < 1000; ++i) text += (i ? ",{\"name\":\"c" : "{\"name\":\"c") + std::to_string(i) + "\"}";
    text += "]}";
    const rec::Request r = ok<rec::Request>(text);
    ASSERT_EQ(r.columns.size(), 1000u);
    EXPECT_EQ(r.columns[999].name, "c999");
}

// A list read from text holds room for its elements only, nested or not, and after
// one that failed half way; a list inside one of its own type is read right too.
TEST(Record, ListsFromTextHoldRoomForTheirElementsOnly) {
    // For every n, from one element to 3000, the vector's capacity must equal its size after the
    // read.
    for (const int n : {1, 3, 5, 1000, 3000}) {
        std::string text = "{\"columns\":[";
        for (int i = 0; i < n; ++i) text += (i ? ",[\"c" : "[\"c") + std::to_string(i) + "\"]";
        text += "]}";
        const rec::Request r = ok<rec::Request>(text);
        ASSERT_EQ(r.columns.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(r.columns.capacity(), r.columns.size()) << n;
        EXPECT_EQ(r.columns.back().name, "c" + std::to_string(n - 1));
    }
    using Nested = std::vector<std::vector<std::vector<std::string>>>;
    // Every level of a nested list is sized exactly, the empty inner lists included.
    const Nested nested = ok<Nested>(R"([[["a","b","c","d","e"],[]],[],[["f"]],[["g","h"],["i"],["j"]]])");
    EXPECT_EQ(to_json(nested), R"([[["a","b","c","d","e"],[]],[],[["f"]],[["g","h"],["i"],["j"]]])");
    EXPECT_EQ(nested.capacity(), 4u);
    EXPECT_EQ(nested[3].capacity(), 3u);
    EXPECT_EQ(nested[0][0].capacity(), 5u);
    // A failure halfway through a nested list is reported at the bad element, column 18.
    EXPECT_EQ(error_of<Nested>(R"([[["a","b"],["c",1]]])"), "invalid type: integer `1`, expected a string at line 1 column 18");
    // Read right after the failed one, to show its lists are still sized exactly.
    const Nested after = ok<Nested>(R"([[["x"]],[["y","z"]]])");
    EXPECT_EQ(to_json(after), R"([[["x"]],[["y","z"]]])");
    EXPECT_EQ(after[1][0].capacity(), 2u);

    // Nodes nested inside Node's own children list read and write back, with each leaf written as
    // children [].
    const std::vector<rec::Node> tree =
        ok<std::vector<rec::Node>>(R"([{"name":"a","children":[{"name":"b"},{"name":"c","children":[{"name":"d"}]}]},{"name":"e"}])");
    EXPECT_EQ(to_json(tree), R"([{"name":"a","children":[{"name":"b","children":[]},{"name":"c","children":[{"name":"d","children":[]}]}]},{"name":"e","children":[]}])");
    EXPECT_EQ(tree.capacity(), 2u);
}

// Members in any order, under a field's key or its alias, read alike; a repeat is
// found whichever name came first and wherever it comes.
TEST(Record, MembersInAnyOrderReadAlike) {
    std::vector<std::string> members = {R"("name":"id")", R"("type":"int")", R"("nullable":true)", R"("audit_count":3)"};
    // Sorting first lets next_permutation walk all 24 orders of the four members.
    std::sort(members.begin(), members.end());
    const std::string expected = R"({"name":"id","type":"int","nullable":true,"audit_count":3})";
    int orders = 0;
    do {
        for (const bool alias : {false, true}) {
            std::string text = "{";
            for (std::size_t i = 0; i < members.size(); ++i) {
                std::string member = members[i];
                // Swaps the six-byte "type" key, quotes included, for its alias data_type and
                // keeps the value.
                if (alias && member.starts_with("\"type\"")) member = "\"data_type\"" + member.substr(6);
                text += (i ? "," : "") + member;
            }
            text += "}";
            EXPECT_EQ(to_json(ok<rec::Column>(text)), expected) << text;
            // The same member again at the end, under its other name for the type: the
            // error points at the repeated key's closing quote.
            const std::string repeated = text.substr(0, text.size() - 1) + (alias ? R"(,"type":"x"})" : R"(,"data_type":"x"})");
            // The repeated key's closing quote is five bytes before the end: counting back from
            // the final brace past the quoted x and the colon, it sits at column size - 5.
            EXPECT_EQ(error_of<rec::Column>(repeated), "duplicate field `type` at line 1 column " +
                                                           std::to_string(repeated.size() - 5)) << repeated;
        }
        ++orders;
    } while (std::next_permutation(members.begin(), members.end()));
    // 4! = 24 orders, each tried with and without the alias.
    EXPECT_EQ(orders, 24);
    // A second name key is caught at its closing quote, column 29, even with another member in
    // between.
    EXPECT_EQ(error_of<rec::Column>(R"({"name":"a","type":"b","name":"c"})"), "duplicate field `name` at line 1 column 29");
}

// A long list reads and fails exactly as a list does, taking room for the text left
// once its first elements are read: about its elements when it ends the text, never
// more bytes than the text when other text follows.
TEST(Record, LongListsReadLikeListsInRoomSizedFromTheText) {
    // Builds an n-element list of object-form columns whose type is width bytes of t, so the size
    // of each element in the text is controlled.
    auto columns_text = [](int n, int width) {
        std::string text = "[";
        for (int i = 0; i < n; ++i)
            text += (i ? ",{\"name\":\"c" : "{\"name\":\"c") + std::to_string(i) + "\",\"type\":\"" +
                    std::string(static_cast<std::size_t>(width), 't') + "\"}";
        return text + "]";
    };
    // Counts on each side of 64, plus large ones. The batch must equal Request's plain read, and
    // its capacity must stay within max(64, size + size/8 + 2), which is at most 1127 for 1000
    // elements.
    for (const int n : {0, 1, 63, 64, 65, 1000, 5000}) {
        const std::string list = columns_text(n, 80);
        const rec::Batch batch = ok<rec::Batch>("{\"columns\":" + list + "}");
        const rec::Request request = ok<rec::Request>("{\"columns\":" + list + "}");
        ASSERT_EQ(to_json(batch.columns), to_json(request.columns)) << n;
        EXPECT_LE(batch.columns.capacity(), std::max<std::size_t>(64, batch.columns.size() + batch.columns.size() / 8 + 2)) << n;
    }
    // Elements far shorter at first than later: the list grows as any list does.
    const std::string uneven = columns_text(100, 1).substr(0, columns_text(100, 1).size() - 1) + "," +
                               columns_text(300, 200).substr(1);
    // 100 short elements followed by 300 long ones join into one list, and all 400 read, the last
    // with its 200-byte type.
    const rec::Batch grown = ok<rec::Batch>("{\"columns\":" + uneven + "}");
    ASSERT_EQ(grown.columns.size(), 400u);
    EXPECT_EQ(grown.columns[399].type, std::string(200, 't'));
    // Short elements followed by a long text: room for at most that text's bytes.
    const std::string tail(1 << 20, 'x');
    // A megabyte string follows 70 short elements. The list's room in bytes must stay within the
    // whole text's size plus 65 elements.
    const std::string followed_text = "{\"columns\":" + columns_text(70, 0) + ",\"tail\":\"" + tail + "\"}";
    const rec::Batch followed = ok<rec::Batch>(followed_text);
    ASSERT_EQ(followed.columns.size(), 70u);
    EXPECT_LE(followed.columns.capacity() * sizeof(rec::Column), followed_text.size() + 65 * sizeof(rec::Column));
    EXPECT_EQ(followed.tail.size(), tail.size());
    // The same errors at the same places.
    for (const std::string& bad : {columns_text(3, 2).substr(0, 20), columns_text(70, 2).insert(900, "x"),
                                   "{\"columns\":" + columns_text(100, 2).insert(1500, "\"name\":1,") + "}",
                                   std::string(R"({"columns":[{"name":"a"},]})"), std::string(R"({"columns":{}})")}) {
        // Bare lists are wrapped as the columns member, while texts already starting with a brace
        // are used whole.
        const std::string text = bad.front() == '{' ? bad : "{\"columns\":" + bad + "}";
        EXPECT_EQ(error_of<rec::Batch>(text), error_of<rec::Request>(text)) << text;
        EXPECT_NE(error_of<rec::Batch>(text), "<ok>") << text;
    }
}

// A list of more than a megabyte keeps the room it grew (less than twice its elements)
// rather than being moved into room of its own; the lists read after it are exact again.
TEST(Record, LongListsFromTextKeepTheRoomTheyGrew) {
    // Two megabytes' worth of Column elements plus five, so the list's elements take more than a
    // megabyte.
    const int n = 2 * static_cast<int>((std::size_t{1} << 20) / sizeof(rec::Column)) + 5;
    std::string text = "{\"columns\":[";
    for (int i = 0; i < n; ++i) text += (i ? ",[\"c" : "[\"c") + std::to_string(i) + "\",\"t\"]";
    text += "]}";
    const rec::Request r = ok<rec::Request>(text);
    ASSERT_EQ(r.columns.size(), static_cast<std::size_t>(n));
    // Capacity may exceed size here but must stay below twice it.
    EXPECT_LT(r.columns.capacity(), 2 * r.columns.size());
    // Checks every 997th element for order and content.
    for (int i = 0; i < n; i += 997) {
        EXPECT_EQ(r.columns[static_cast<std::size_t>(i)].name, "c" + std::to_string(i));
        EXPECT_EQ(r.columns[static_cast<std::size_t>(i)].type, "t");
    }
    EXPECT_EQ(r.columns.back().name, "c" + std::to_string(n - 1));
    // A small list read next is sized exactly again, with capacity 3.
    const rec::Request after = ok<rec::Request>(R"({"columns":[["a"],["b"],["c"]]})");
    EXPECT_EQ(after.columns.capacity(), 3u);
    EXPECT_EQ(after.columns[2].name, "c");
}

TEST(Record, FreeFormValueFields) {
    // A defaulted Value reads as null when left out or given null. When given a tree, it keeps
    // that tree's key order on writing.
    EXPECT_TRUE(ok<rec::Member>("{}").value.is_null());
    EXPECT_TRUE(ok<rec::Member>(R"({"value":null})").value.is_null());
    const rec::Member m = ok<rec::Member>(R"(["n",{"b":1,"a":[-1,2.5,"x"]}])");
    EXPECT_EQ(to_json(m), R"({"name":"n","value":{"b":1,"a":[-1,2.5,"x"]}})");
    // Nesting inside a free-form value counts with the records around it.
    const std::string ok_text = "{\"value\":" + std::string(126, '[') + std::string(126, ']') + "}";
    EXPECT_TRUE(parse<rec::Member>(ok_text).ok());
    const std::string deep = "{\"value\":" + std::string(127, '[') + std::string(127, ']') + "}";
    EXPECT_EQ(error_of<rec::Member>(deep), "recursion limit exceeded at line 1 column 136");
    // Request, config, rule_options and its inner map take four levels, leaving room for 123
    // brackets. 124 go past the limit.
    std::string nested_lists = "{\"config\":{\"rule_options\":{\"a\":{\"b\":" + std::string(123, '[') + std::string(123, ']') + "}}}}";
    EXPECT_TRUE(parse<rec::Request>(nested_lists).ok());
    nested_lists = "{\"config\":{\"rule_options\":{\"a\":{\"b\":" + std::string(124, '[') + std::string(124, ']') + "}}}}";
    EXPECT_EQ(error_of<rec::Request>(nested_lists).substr(0, 24), "recursion limit exceeded");
}

TEST(Record, EveryTruncationFailsWithAnEndOfTextError) {
    const std::string doc =
        "{\"version\": 1, \"project_dir\": \"/tmp/p\\u00e9\", \"config\": {\"select\": [\"QVRT\"], \"thresholds\": {\"a\": 3},"
        " \"cache\": [true]}, \"columns\": [{\"name\": \"id\", \"data_type\": \"int\", \"nullable\": null}, [\"x\", \"y\", true, 2]],"
        " \"index\": {\"schema_version\": 2, \"roots\": [], \"complete\": false}, \"host\": {\"program\": \"p\","
        " \"arguments\": [], \"timeout_millis\": 100, \"payload\": {\"k\": [1.5, -2, null]}}, \"fingerprint\": null}";
    ASSERT_TRUE(parse<rec::Request>(doc).ok());
    // The document is one line, so a prefix of n bytes ends at column n. Each prefix, the empty
    // one included, must fail with an EOF error there.
    for (std::size_t n = 0; n < doc.size(); ++n) {
        const std::string prefix = doc.substr(0, n);
        auto r = parse<rec::Request>(prefix);
        ASSERT_FALSE(r.ok()) << n;
        EXPECT_EQ(r.error().rfind("EOF while parsing", 0), 0u) << n << ": " << r.error();
        EXPECT_NE(r.error().find(" column " + std::to_string(n)), std::string::npos) << n << ": " << r.error();
    }
}

TEST(Record, KeyMatcherAndVariantMatcher) {
    // match_field gives a key's field index, aliases included, so data_type is 1, the type field.
    // match_variant and variant_name map between names and enum values.
    EXPECT_EQ(match_field<rec::Column>("data_type").value(), 1u);
    EXPECT_EQ(match_field<rec::Column>("audit_count").value(), 3u);
    EXPECT_EQ(match_field<rec::Cache>("x").error(), "unknown field `x`, expected `enabled` or `require_cacheable`");
    EXPECT_EQ(match_variant<rec::Kind>("enum").value(), rec::Kind::Enum);
    EXPECT_EQ(variant_name(rec::Kind::Constant), "constant");
}

TEST(Record, TreeSourceReadsRecordsWithoutPositions) {
    // from_value reads the same forms as the text reader, here index in array form, and its errors
    // match the text reader's apart from the position.
    auto v = parse_value(R"({"columns":[{"name":"a"}],"host":{"program":"p","arguments":[],"timeout_millis":1,"payload":null},"index":[2,["r"],true]})");
    auto r = from_value<rec::Request>(*v);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->index.roots[0], "r");
    EXPECT_TRUE(r->host->payload.is_null());
    EXPECT_EQ(value_error_of<rec::Request>(R"({"index":[3]})"), "unsupported scope metadata schema version 3; expected 2");
    EXPECT_EQ(value_error_of<rec::Request>(R"({"columns":[{"kind":1}]})"),
              "unknown field `kind`, expected one of `name`, `data_type`, `type`, `nullable`, `audit_count`");
    // The tree reader gives an over-long array a length error instead of trailing characters.
    EXPECT_EQ(value_error_of<rec::Column>(R"(["a","b",true,1,2])"), "invalid length 5, expected fewer elements in array");
    // An enum's one-key object form needs a null value: a non-null value or a second key fails.
    EXPECT_EQ(value_error_of<rec::Declaration>(R"({"kind":{"enum":1}})"), "invalid type: integer `1`, expected unit");
    EXPECT_EQ(value_error_of<rec::Declaration>(R"({"kind":{"enum":null,"macro":null}})"), "expected value");
    EXPECT_EQ(value_error_of<rec::Declaration>(R"({"kind":"x"})"),
              "unknown variant `x`, expected one of `macro`, `enum`, `constant`");
}

}  // namespace
}  // namespace vesk::json

namespace vesk::json {
namespace {

// Random byte edits of a valid document never crash either reader, and every failure
// carries a position inside the text.
TEST(Record, MutatedDocumentsFailCleanly) {
    // A compact request that touches every record kind, array-form columns and index, and a
    // free-form payload.
    const std::string doc =
        "{\"version\":1,\"config\":{\"select\":[\"Q\"],\"thresholds\":{\"a\":3},\"rule_options\":{\"R\":{\"k\":[1,{\"x\":null}]}}},"
        "\"columns\":[{\"name\":\"id\",\"data_type\":\"int\"},[\"x\",\"y\",true,2]],\"index\":[2,[],false],"
        "\"host\":{\"program\":\"p\",\"arguments\":[],\"timeout_millis\":100,\"payload\":{\"k\":[1.5,-2,\"\\u00e9\"]}}}";
    // Bytes likely to change the syntax: brackets, quotes, escapes, letters of numbers and
    // literals, a control byte and UTF-8 fragments. sizeof alphabet - 1 leaves out the terminating
    // NUL.
    const char alphabet[] = "{}[]\",:\\ntfu0-1.eE\x01\xff\xc3\xa9 ";
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    // A xorshift generator from a fixed seed, so every run makes the same edits and any failure
    // repeats.
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string text = doc;
        // One to three edits per round, each replacing a byte, erasing one to four bytes, or
        // inserting a byte.
        const int edits = 1 + static_cast<int>(next() % 3);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = next() % text.size();
            switch (next() % 3) {
                case 0: text[at] = alphabet[next() % (sizeof alphabet - 1)]; break;
                case 1: text.erase(at, 1 + next() % 4); break;
                default: text.insert(at, 1, alphabet[next() % (sizeof alphabet - 1)]); break;
            }
            // An erase can empty the text. Resetting it to { keeps the divisor of the next next()
            // % text.size() non-zero.
            if (text.empty()) text = "{";
        }
        // Both readers run on the same text. Neither may crash, and each failure must carry the
        // position suffix.
        for (const std::string& error : {parse<rec::Request>(text).ok() ? std::string() : parse<rec::Request>(text).error(),
                                         parse_value(text).ok() ? std::string() : parse_value(text).error()}) {
            if (error.empty()) continue;
            const std::size_t at = error.rfind(" at line ");
            ASSERT_NE(at, std::string::npos) << error;
        }
    }
}

}  // namespace
}  // namespace vesk::json

namespace vesk::json {
namespace {

// Whether an error text ends with a position that names a byte of `text` (or its end).
bool names_a_place_in(std::string_view text, const std::string& error) {
    // rfind takes the last suffix, because a quoted key or value inside the message could itself
    // contain " at line ".
    const std::size_t at = error.rfind(" at line ");
    if (at == std::string::npos) return false;
    unsigned long line = 0;
    unsigned long column = 0;
    if (std::sscanf(error.c_str() + at, " at line %lu column %lu", &line, &column) != 2 || line == 0) return false;
    std::size_t start = 0;
    // Skips line - 1 line feeds to reach the first byte of the named line. A line past the text
    // fails.
    for (unsigned long l = 1; l < line; ++l) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) return false;
        start = lf + 1;
    }
    if (start + column > text.size()) return false;
    // Mapping the index back must give the same line and column, which fails when the column runs
    // past a line feed into the next line.
    const TextPosition p = position_of_index(text, start + column);
    return p.line == line && p.column == column;
}

// Random edits and cuts of a realistic request. Whatever the text, both readers end
// with a value or with an error placed inside the text; a record read from text
// agrees with the same record read from the parsed tree; and a parsed tree is written
// back as text that reads as the same tree. VESK_JSON_FUZZ_ROUNDS raises the count
// for longer runs (under the sanitizers, for instance).
TEST(Record, MutationsAndTruncationsAgreeAcrossReaders) {
    // A realistic request over several lines, with escapes, a surrogate pair, integer extremes,
    // repeated payload keys, and both record forms.
    const std::string doc =
        "{\n  \"version\": 1,\n  \"project_dir\": \"/srv/w\\u00e9\\\"h\\\\\",\n"
        "  \"config\": {\"select\": [\"QVRT\", \"XQVRTA001\"], \"thresholds\": {\"b\": 4294967295, \"a\": 0},\n"
        "             \"rule_options\": {\"QVRTR501\": {\"k\": [1.5e-7, -0, 18446744073709551615, -9223372036854775808, 1e300]}},\n"
        "             \"layout\": {\"levels\": [\"staging\", \"mart\"]}, \"cache\": [true, false]},\n"
        "  \"columns\": [{\"name\": \"is_active\", \"data_type\": \"bool\", \"nullable\": null, \"audit_count\": 2},\n"
        "              [\"created_at\", \"timestamp\", true], {}],\n"
        "  \"index\": [2, [\"models/a\", \"\\ud83d\\ude00\"], false],\n"
        "  \"host\": {\"program\": \"/bin/host\", \"arguments\": [\"-x\"], \"timeout_millis\": 30000,\n"
        "           \"payload\": {\"z\": [true, null, {\"y\": \"\\t\"}], \"a\": {}, \"z\": 2.5}},\n"
        "  \"fingerprint\": null\n}\n";
    ASSERT_TRUE(parse<rec::Request>(doc).ok());
    // Adds digits, several kinds of whitespace, DEL and more UTF-8 fragments to the first test's
    // bytes.
    const char alphabet[] = "{}[]\",:\\/ntfu0123456789-+.eE \n\t\r\x01\x7f\xff\xc3\xa9\xed\xa0";
    std::uint64_t seed = 0x2545F4914F6CDD1Dull;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    long rounds = 4000;
    // VESK_JSON_FUZZ_ROUNDS replaces the default of 4000 rounds. atol gives 0 for non-numeric
    // text, which runs no rounds.
    if (const char* env = std::getenv("VESK_JSON_FUZZ_ROUNDS")) rounds = std::atol(env);
    for (long round = 0; round < rounds; ++round) {
        std::string text = doc;
        // Zero to three edits, so some rounds check the unedited document against every assertion.
        const int edits = static_cast<int>(next() % 4);
        // A cut can empty the text. That ends the edits, so next() % text.size() never divides by
        // zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = next() % text.size();
            switch (next() % 5) {
                case 0: text[at] = alphabet[next() % (sizeof alphabet - 1)]; break;
                case 1: text.erase(at, 1 + next() % 8); break;
                case 2: text.insert(at, 1, alphabet[next() % (sizeof alphabet - 1)]); break;
                case 3: {  // a copy of another piece of the text
                    // Copies up to 40 bytes from a random place to the insertion point. substr
                    // clamps the length at the text's end.
                    const std::string piece = text.substr(next() % text.size(), 1 + next() % 40);
                    text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), piece.begin(), piece.end());
                    break;
                }
                // Cuts the text at the chosen place.
                default: text.resize(at); break;
            }
        }
        // Any failure below prints the edited text that caused it.
        SCOPED_TRACE(text);
        const Result<Value> tree = parse_value(text);
        if (tree.ok()) {
            // The written tree must read back equal and write the same text again, so one pass of
            // writing reaches a fixed point.
            const std::string written = to_string(*tree);
            const Result<Value> again = parse_value(written);
            ASSERT_TRUE(again.ok()) << again.error();
            EXPECT_TRUE(*again == *tree);
            EXPECT_EQ(to_string(*again), written);
        } else {
            EXPECT_TRUE(names_a_place_in(text, tree.error())) << tree.error();
        }
        // Whether or not the tree read succeeded, the record reader must either accept the text or
        // place its error inside it.
        const Result<rec::Request> record = parse<rec::Request>(text);
        if (!record.ok()) {
            EXPECT_TRUE(names_a_place_in(text, record.error())) << record.error();
            continue;
        }
        // Text the record reader accepts is well-formed, has no repeated record key,
        // and reads the same through the tree.
        ASSERT_TRUE(tree.ok()) << tree.error();
        // Reading the record through the tree must succeed and write the same text as the direct
        // read.
        const Result<rec::Request> from_tree = from_value<rec::Request>(*tree);
        ASSERT_TRUE(from_tree.ok()) << from_tree.error();
        EXPECT_EQ(to_json(*from_tree), to_json(*record));
    }
}

}  // namespace
}  // namespace vesk::json
