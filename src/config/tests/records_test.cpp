/*
 * Pins the configuration reader and writer against golden files and exact error texts. Two helpers
 * wrap parse_vesk_config_json: written parses and then writes the record back, and json_error
 * returns the message of a rejected parse. The tests cover several behaviours. Key order, repeated
 * map keys and records given in array form must all come out in one fixed form. Absent parts and
 * given-but-empty parts take their own defaults. Each malformed input yields one message with a
 * line and column. Later tests use json::Reader directly and embed a configuration in another
 * record.
 */
#include <gtest/gtest.h>

#include <string>

#include "src/config/config.hpp"
#include "src/config/tests/support.hpp"

namespace vesk::config {
namespace {

using testing::read_data;

// Round-trips text through the reader and writer. A failed parse logs the error and returns empty
// text, so the caller's comparison fails without dereferencing a failed result.
std::string written(std::string_view json_text) {
    auto r = parse_vesk_config_json(json_text);
    EXPECT_TRUE(r.ok()) << json_text << "\n" << r.error();
    return r.ok() ? vesk_config_to_json(*r) : std::string();
}

// The reverse of written. An input that parses by mistake is logged and gives empty text, so no
// expected message can match it.
std::string json_error(std::string_view json_text) {
    auto r = parse_vesk_config_json(json_text);
    EXPECT_FALSE(r.ok()) << json_text;
    return r.ok() ? std::string() : r.error();
}

// The input of the full golden text: every key given, in another order, with a
// repeated map key, a record in array form and texts that need escapes.
constexpr std::string_view kFullInput = R"({
  "cache": {"require_cacheable": true},
  "select": ["QVRTS", "XQVRT"],
  "ignore": ["QVRTR501"],
  "thresholds": {"min_tests_per_model": 2, "max_subdomain_depth": 3, "min_tests_per_model": 4},
  "threshold_overrides": [{"reason": "legacy", "thresholds": {"min_tests_per_model": 0}, "paths": ["legacy/**"]}],
  "rule_options": {"QVRTS501": {"z": {"a": [1.5, "x", true], "b": 1}, "a": -3}, "QVRTA001": {}},
  "rule_exceptions": [["QVRTS201", "mart/x.sql", "tab\there \u001f \u00e9 \"q\" \\ /"]],
  "rule_ignores": [{"rules": ["QVRTS"], "paths": ["a/*.sql"], "reason": "r"}],
  "select_star_allow": [{"paths": ["staging/**"], "reason": "s"}],
  "rule_paths": ["rules"],
  "rule_modules": ["mod.a"],
  "domains": ["sales", "ops", "sales"],
  "approved_source_tokens": ["sf"],
  "retired_source_tokens": {"old": "new", "Old": "New"},
  "cte_name_whitelist": ["final"],
  "cte_name_denylist": ["tmp"],
  "sql_tests": {},
  "layout": {"domain_roots": ["domains"]}
})";

// Two ways of building the default, the factory and a value-initialised VeskConfig, must write
// exactly the golden bytes.
TEST(ConfigWriter, DefaultConfigurationIsPinned) {
    const std::string golden = read_data("default_config.json");
    // A missing data file reads as empty text. Stopping here gives one clear failure instead of
    // several mismatches.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(vesk_config_to_json(make_default_vesk_config()), golden);
    EXPECT_EQ(vesk_config_to_json(VeskConfig{}), golden);
    // An empty object and an empty array read as the default.
    EXPECT_EQ(written("{}"), golden);
    // In array form fields are taken by position. With zero elements, every field keeps its
    // default.
    EXPECT_EQ(written("[]"), golden);
    // Writing appends, and the same record gives the same bytes.
    std::string out = "prefix";
    // write_vesk_config appends to the string rather than replacing it. The second call proves no
    // state carries over from the first write.
    write_vesk_config(make_default_vesk_config(), out);
    write_vesk_config(make_default_vesk_config(), out);
    EXPECT_EQ(out, "prefix" + golden + golden);
}

// kFullInput reorders keys, repeats a map key, gives a record as an array and needs escapes. The
// writer must collapse all of that into the one golden form.
TEST(ConfigWriter, FullConfigurationIsPinned) {
    const std::string golden = read_data("full_config.json");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(written(kFullInput), golden);
    // What was written reads back to the same record.
    EXPECT_EQ(written(golden), golden);
}

// Each part writer emits keys in the order the record declares them, not the order given. For
// example, ThresholdOverride is built with paths first and is written as paths, thresholds,
// reason. Outputs are appended back to back with no separator, which is why the expected text is
// plain concatenation.
TEST(ConfigWriter, PartWritersWriteDeclaredKeyOrder) {
    std::string out;
    write_cache_config(CacheConfig{.enabled = true, .require_cacheable = false}, out);
    write_threshold_override(ThresholdOverride{{"a"}, {{"min_tests_per_model", 1}}, "why"}, out);
    write_rule_exception(RuleException{"QVRTS201", "p", "r"}, out);
    write_rule_ignore(RuleIgnore{{"Q"}, {"p"}, "r"}, out);
    write_select_star_allow(SelectStarAllow{{"p"}, "r"}, out);
    write_sql_test_policy_config(SqlTestPolicyConfig{}, out);
    write_layout_config(make_default_layout_config(), out);
    EXPECT_EQ(out,
              "{\"enabled\":true,\"require_cacheable\":false}"
              "{\"paths\":[\"a\"],\"thresholds\":{\"min_tests_per_model\":1},\"reason\":\"why\"}"
              "{\"rule\":\"QVRTS201\",\"path\":\"p\",\"reason\":\"r\"}"
              "{\"rules\":[\"Q\"],\"paths\":[\"p\"],\"reason\":\"r\"}"
              "{\"paths\":[\"p\"],\"reason\":\"r\"}"
              "{\"pipeline_directory\":\"pipelines\"}"
              "{\"levels\":[\"staging\",\"intermediate/clean\",\"intermediate/enriched\",\"mart\"],\"domain_roots\":[]}");
}

// An absent part takes the whole-record default, but a given part fills each missing field with
// that field's own default. The two can differ: cache absent gives enabled true, while "cache": {}
// gives enabled false.
TEST(ConfigJson, DefaultsOfGivenAndAbsentParts) {
    struct Case {
        const char* input;
        CacheConfig cache;
    };
    // Array-form cache sets fields by position: [true] sets only enabled, [false, true] sets both.
    // The 17-element top-level array fills the first 17 of the 18 fields that the unknown-field
    // message in ShapeErrors lists. That leaves cache, the last one, absent, so it keeps the
    // record default.
    const Case cases[] = {
        {"{}", {true, false}},
        {R"({"cache": {}})", {false, false}},
        {R"({"cache": []})", {false, false}},
        {R"({"cache": {"enabled": true}})", {true, false}},
        {R"({"cache": [true]})", {true, false}},
        {R"({"cache": [false, true]})", {false, true}},
        {"[[],[],{},[],{},[],[],[],[],[],[],[],{},[],[],{},{}]", {true, false}},  // 17 elements
    };
    // ASSERT stops at the first unreadable case, because r is dereferenced on the next line.
    for (const Case& c : cases) {
        auto r = parse_vesk_config_json(c.input);
        ASSERT_TRUE(r.ok()) << c.input << "\n" << r.error();
        EXPECT_EQ(r->cache, c.cache) << c.input;
    }

    // sql_tests given as an empty object or an empty array still gets the "pipelines" directory.
    for (const char* input : {R"({"sql_tests": {}})", R"({"sql_tests": []})"}) {
        auto r = parse_vesk_config_json(input);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r->sql_tests.pipeline_directory, "pipelines");
    }

    // A layout giving only domain_roots keeps the default levels. An explicit empty levels list
    // stays empty here, because rejecting it is left to validation. An empty array-form layout is
    // the full default layout.
    auto roots_only = parse_vesk_config_json(R"({"layout": {"domain_roots": ["d"]}})");
    ASSERT_TRUE(roots_only.ok());
    EXPECT_EQ(roots_only->layout.levels, make_default_layout_config().levels);
    EXPECT_EQ(roots_only->layout.domain_roots, std::vector<std::string>{"d"});
    auto no_levels = parse_vesk_config_json(R"({"layout": {"levels": []}})");
    ASSERT_TRUE(no_levels.ok());
    EXPECT_TRUE(no_levels->layout.levels.empty());
    auto layout_array = parse_vesk_config_json(R"({"layout": []})");
    ASSERT_TRUE(layout_array.ok());
    EXPECT_EQ(layout_array->layout, make_default_layout_config());
}

// In a threshold map a repeated key keeps its last value, and the parsed map compares equal to one
// built from sorted pairs. Both texts therefore write the same bytes.
TEST(ConfigJson, MapsAndFreeFormValues) {
    EXPECT_EQ(written(R"({"thresholds": {"b": 1, "a": 2, "b": 3}})"),
              written(R"({"thresholds": {"a": 2, "b": 3}})"));
    auto r = parse_vesk_config_json(R"({"thresholds": {"b": 1, "a": 2, "b": 3}})");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->thresholds, (ThresholdMap{{"a", 2}, {"b", 3}}));

    // Option values keep their stored member order and their kinds; option maps and
    // rule codes are sorted; a repeated key keeps its last value in its first place.
    const std::string out = written(
        R"({"rule_options": {"QVRTS501": {"opt": {"z": 1, "a": null, "z": [0.5, 1e16, -0, 18446744073709551615]}, "b": null}, "A": {}}})");
    // Numbers keep their kind in the output: 1e16 is written as 1e+16, -0 as -0.0, and the largest
    // 64-bit unsigned value is kept exactly rather than as a float.
    EXPECT_NE(out.find(R"("rule_options":{"A":{},"QVRTS501":{"b":null,"opt":{"z":[0.5,1e+16,-0.0,18446744073709551615],"a":null}}})"),
              std::string::npos)
        << out;
}

// Thresholds are u32, so 4294967295 is accepted and one more is rejected, as are negatives and
// fractions. The column points at the value's last character. In the first error text the value
// starts at column 22 and its ten digits end at 31.
TEST(ConfigJson, ThresholdRanges) {
    for (const char* ok : {R"({"thresholds": {"a": 4294967295}})", R"({"thresholds": {"a": 0}})",
                           R"({"threshold_overrides": [{"paths": [], "thresholds": {"a": 4294967295}, "reason": ""}]})"})
        EXPECT_TRUE(parse_vesk_config_json(ok).ok()) << ok;
    EXPECT_EQ(json_error(R"({"thresholds": {"a": 4294967296}})"),
              "invalid value: integer `4294967296`, expected u32 at line 1 column 31");
    EXPECT_EQ(json_error(R"({"thresholds": {"a": -1}})"), "invalid value: integer `-1`, expected u32 at line 1 column 23");
    EXPECT_EQ(json_error(R"({"thresholds": {"a": 1.5}})"),
              "invalid type: floating point `1.5`, expected u32 at line 1 column 24");
    EXPECT_EQ(json_error(R"({"threshold_overrides": [{"paths": [], "thresholds": {"a": -1}, "reason": ""}]})"),
              "invalid value: integer `-1`, expected u32 at line 1 column 61");
}

// Each input yields exactly one message, and the first problem in reading order wins: "select": 1
// is reported before cache. Field names match case-sensitively. Top-level duplicates are errors,
// unlike repeated map keys. Array-form records must have exactly as many elements as fields, so 19
// top-level elements is one too many. The messages for 5 and null, at columns 1 and 4, again point
// at the value's last character.
TEST(ConfigJson, ShapeErrors) {
    struct Case {
        const char* input;
        const char* error;
    };
    const Case cases[] = {
        {"5", "invalid type: integer `5`, expected struct VeskConfig at line 1 column 1"},
        {"null", "invalid type: null, expected struct VeskConfig at line 1 column 4"},
        {R"({"Select": []})",
         "unknown field `Select`, expected one of `select`, `ignore`, `thresholds`, `threshold_overrides`, "
         "`rule_options`, `rule_exceptions`, `rule_ignores`, `select_star_allow`, `rule_paths`, `rule_modules`, "
         "`domains`, `approved_source_tokens`, `retired_source_tokens`, `cte_name_whitelist`, `cte_name_denylist`, "
         "`sql_tests`, `layout`, `cache` at line 1 column 9"},
        {R"({"select": [], "select": []})", "duplicate field `select` at line 1 column 23"},
        {R"({"select": null})", "invalid type: null, expected a sequence at line 1 column 15"},
        {R"({"thresholds": null})", "invalid type: null, expected a map at line 1 column 19"},
        {R"({"cache": null})", "invalid type: null, expected struct CacheConfig at line 1 column 14"},
        {R"({"select": 1, "cache": 1})", "invalid type: integer `1`, expected a sequence at line 1 column 12"},
        {R"({"rule_exceptions": [["QVRTS201", "p"]]})",
         "invalid length 2, expected struct RuleException with 3 elements at line 1 column 38"},
        {R"({"rule_exceptions": [{"path": "p"}]})", "missing field `rule` at line 1 column 34"},
        {R"({"rule_exceptions": [{"rule": "a", "path": "p", "reason": "r", "zeta": 1, "alpha": 2}]})",
         "unknown field `zeta`, expected one of `rule`, `path`, `reason` at line 1 column 69"},
        {R"({"select_star_allow": [{"code": 1}]})",
         "unknown field `code`, expected `paths` or `reason` at line 1 column 30"},
        {R"({"cache": {"code": 1}})",
         "unknown field `code`, expected `enabled` or `require_cacheable` at line 1 column 17"},
        {R"({"sql_tests": {"code": 1}})", "unknown field `code`, expected `pipeline_directory` at line 1 column 21"},
        {R"({"cache": [true, false, true]})", "trailing characters at line 1 column 25"},
        {R"({"rule_ignores": [{"rules": "Q", "paths": [], "reason": ""}]})",
         "invalid type: string \"Q\", expected a sequence at line 1 column 31"},
        {R"({"retired_source_tokens": {"a": 1}})", "invalid type: integer `1`, expected a string at line 1 column 33"},
        {"[[],[],{},[],{},[],[],[],[],[],[],[],{},[],[],{},{},{},[]]", "trailing characters at line 1 column 56"},
        {"[[],[],{},[],{},[],[],[],[],[],[],[],{},[],[],{},{},{},]", "trailing comma at line 1 column 56"},
    };
    // json_error adds a failure of its own if a case unexpectedly parses.
    for (const Case& c : cases) EXPECT_EQ(json_error(c.input), c.error) << c.input;
}

// read_vesk_config_json consumes one value and leaves the reader just after it. The caller can
// then go on reading the enclosing array, here the trailing 7 as a u32.
TEST(ConfigJson, ReaderConsumesOneValueInsideALargerText) {
    json::Reader reader(R"([{"select": ["Q"]}, 7])");
    bool more = false;
    ASSERT_TRUE(reader.begin_array("a sequence"));
    ASSERT_TRUE(reader.next_element(more) && more);
    auto config = read_vesk_config_json(reader);
    ASSERT_TRUE(config.ok()) << config.error();
    EXPECT_EQ(config->select, std::vector<std::string>{"Q"});
    ASSERT_TRUE(reader.next_element(more) && more);
    json::Number n;
    ASSERT_TRUE(reader.read_number(n, "u32"));
    EXPECT_EQ(n.u, 7u);
}

// A record holding a configuration, declared as a request record would be.
struct Holder {
    std::uint32_t version = 0;
    VeskConfig config;
};
// The json_record overload for Holder is found through the tag parameter. version is required, and
// config falls back to its default when absent.
constexpr auto json_record(json::Tag<Holder>) {
    return json::record<Holder>("Holder", json::field("version", &Holder::version, json::required),
                                json::field("config", &Holder::config, json::defaulted));
}

// A held configuration follows the same rules as one read alone. An absent config is the default,
// and a given cache {} turns enabled off. Null is not treated as absent: it is an error ending at
// column 29, the last character of null.
TEST(ConfigJson, AnotherRecordCanHoldAConfiguration) {
    auto absent = json::parse<Holder>(R"({"version": 1})");
    ASSERT_TRUE(absent.ok()) << absent.error();
    EXPECT_EQ(absent->config, make_default_vesk_config());
    auto given = json::parse<Holder>(R"({"config": {"cache": {}}, "version": 1})");
    ASSERT_TRUE(given.ok()) << given.error();
    EXPECT_FALSE(given->config.cache.enabled);
    auto null_config = json::parse<Holder>(R"({"version": 1, "config": null})");
    ASSERT_FALSE(null_config.ok());
    EXPECT_EQ(null_config.error(), "invalid type: null, expected struct VeskConfig at line 1 column 29");
}

}  // namespace
}  // namespace vesk::config
