/*
 * Checks the JSON readers for CustomRule and CustomHostSpec. Each type reads either from an object
 * keyed by field name or from a positional array in declared field order. Absent optional fields
 * take defaults, and every failure gives an exact message. read_ok and message_of from the support
 * header parse a text into the type and return either the value or the error text; the messages
 * compared here carry no position. rule_array builds positional CustomRule arrays of any length
 * from one fixed list, so a single table covers each accepted and rejected length.
 */
#include <gtest/gtest.h>

#include <string>

#include "src/facts/custom_rules_json.hpp"
#include "src/facts/tests/support.hpp"

namespace vesk::facts {
namespace {

using testing::error_of;
using testing::message_of;
using testing::read_ok;

// The six keys that the first test shows are enough on their own, given without braces, so a test
// can wrap them in {} and append one optional or faulty key.
const std::string kRequired =
    R"("code":"XQVRTA001","family":"custom","slug":"no-x","message":"m","remediation":"r","implementation_fingerprint":"fp")";

// A CustomRule array of the first n of: five texts, true, a text, then the rest.
std::string rule_array(std::size_t n) {
    // Fourteen values in CustomRule's positional order; the ninth, 4294967296, is one past the u32
    // range, which shows that source_line holds a u64.
    static const char* const elements[] = {R"("XQVRTA001")", R"("f")", R"("s")", R"("m")", R"("r")", "true",
                                           R"("fp")",        R"("rules/x.py")", "4294967296", "2", R"("team")",
                                           "true",           R"("check_x")", "7"};
    std::string out = "[";
    for (std::size_t i = 0; i < n; ++i) {
        // A comma goes only between elements, so n of 0 gives "[]" and n of 3 gives
        // ["XQVRTA001","f","s"].
        if (i) out += ',';
        out += elements[i];
    }
    return out + "]";
}

TEST(CustomRuleRead, RequiredKeysAloneTakeDefaults) {
    const CustomRule r = read_ok<CustomRule>("{" + kRequired + "}");
    EXPECT_EQ(r.code, "XQVRTA001");
    EXPECT_FALSE(r.enabled_by_default);
    EXPECT_FALSE(r.project_wide);
    EXPECT_FALSE(r.source.has_value());
    EXPECT_EQ(r.source_line, 0u);
    EXPECT_EQ(r.source_column, 0u);
    EXPECT_EQ(r.test_case_count, 0u);
    EXPECT_TRUE(r.owner.empty());
    EXPECT_TRUE(r.check_name.empty());
    // An explicit null source reads the same as an absent one.
    EXPECT_EQ(read_ok<CustomRule>("{" + kRequired + R"(,"source":null})"), r);
    // Neither the code's form nor emptiness is the reader's business.
    EXPECT_EQ(read_ok<CustomRule>(R"({"code":"QVRTR501","family":"","slug":"","message":"","remediation":"",)"
                                  R"("implementation_fingerprint":""})")
                  .code,
              "QVRTR501");
}

TEST(CustomRuleRead, ArrayLengths) {
    const CustomRule seven = read_ok<CustomRule>(rule_array(7));
    EXPECT_TRUE(seven.enabled_by_default);
    EXPECT_EQ(seven.implementation_fingerprint, "fp");
    EXPECT_FALSE(seven.source.has_value());
    EXPECT_EQ(seven.test_case_count, 0u);
    const CustomRule all = read_ok<CustomRule>(rule_array(14));
    EXPECT_EQ(all.source, std::optional<std::string>("rules/x.py"));
    EXPECT_EQ(all.source_line, 4294967296u);
    EXPECT_EQ(all.owner, "team");
    EXPECT_TRUE(all.project_wide);
    EXPECT_EQ(all.check_name, "check_x");
    EXPECT_EQ(all.test_case_count, 7u);

    // Each pair is an array length and the count the message reports; lengths 0 to 4 report
    // themselves, while length 5 reports 6, just as length 6 does.
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 0}, {3, 3}, {4, 4}, {5, 6}, {6, 6}};
    for (auto [length, position] : cases)
        EXPECT_EQ(message_of<CustomRule>(rule_array(length)),
                  "invalid length " + std::to_string(position) + ", expected struct CustomRule with 14 elements")
            << length;
    // Every length from 7 to 14 reads, so the seven elements after implementation_fingerprint are
    // optional in the array form.
    for (std::size_t length = 7; length <= 14; ++length) read_ok<CustomRule>(rule_array(length));
    // Inserting ",0" before the closing bracket makes 15 elements, which fails as trailing
    // characters rather than as a length error.
    EXPECT_EQ(message_of<CustomRule>(rule_array(14).insert(rule_array(14).size() - 1, ",0")), "trailing characters");
}

TEST(CustomRuleRead, Errors) {
    const std::pair<std::string, std::string_view> cases[] = {
        {R"({"code":"X","message":"m","remediation":"r","implementation_fingerprint":"i"})", "missing field `family`"},
        {"{" + kRequired + R"(,"owner":null})", "invalid type: null, expected a string"},
        {"{" + kRequired + R"(,"test_case_count":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {"{" + kRequired + R"(,"source_line":-1})", "invalid value: integer `-1`, expected u64"},
        {"{" + kRequired + R"(,"source_column":1.5})", "invalid type: floating point `1.5`, expected u64"},
        {"{" + kRequired + R"(,"enabled_by_default":"yes"})", "invalid type: string \"yes\", expected a boolean"},
        {"{" + kRequired + R"(,"code":"Y"})", "duplicate field `code`"},
        {"5", "invalid type: integer `5`, expected struct CustomRule"},
        {R"({"Code":"X"})",
         "unknown field `Code`, expected one of `code`, `family`, `slug`, `message`, `remediation`, `enabled_by_default`, "
         "`implementation_fingerprint`, `source`, `source_line`, `source_column`, `owner`, `project_wide`, `check_name`, "
         "`test_case_count`"},
    };
    for (const auto& [text, error] : cases) EXPECT_EQ(message_of<CustomRule>(text), error) << text;
    // 4294967295 is the largest u32 and reads; one more fails in the table above.
    EXPECT_EQ(read_ok<CustomRule>("{" + kRequired + R"(,"test_case_count":4294967295})").test_case_count, 4294967295u);
}

TEST(CustomHostSpecRead, FormsAndErrors) {
    const CustomHostSpec s = read_ok<CustomHostSpec>(
        R"({"program":"python3","arguments":["-m","host"],"timeout_millis":0,"runtime_version":"1.2","payload":{"b":1,"a":2}})");
    EXPECT_EQ(s.arguments, (std::vector<std::string>{"-m", "host"}));
    EXPECT_EQ(s.timeout_millis, 0u);
    // The payload keeps its keys in written order, b before a.
    EXPECT_EQ(json::to_string(s.payload), R"({"b":1,"a":2})");
    // In the array form the payload is the fifth element, and it may be null or an empty array.
    EXPECT_TRUE(read_ok<CustomHostSpec>(R"(["p",[],1,"v",null])").payload.is_null());
    EXPECT_EQ(read_ok<CustomHostSpec>(R"(["p",[],1,"v",[]])").payload, json::Value::array());

    // A missing field is named in declared order, so program is reported first even when payload
    // is given; the array form needs all five elements.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"program":"p","arguments":[],"timeout_millis":1,"runtime_version":"v"})", "missing field `payload`"},
        {R"({"payload":{}})", "missing field `program`"},
        {R"(["p",[],1,"v"])", "invalid length 4, expected struct CustomHostSpec with 5 elements"},
        {R"([])", "invalid length 0, expected struct CustomHostSpec with 5 elements"},
        {R"(["p",[],1,"v",{},1])", "trailing characters"},
        {R"({"Program":"p"})",
         "unknown field `Program`, expected one of `program`, `arguments`, `timeout_millis`, `runtime_version`, `payload`"},
        {R"({"arguments":null})", "invalid type: null, expected a sequence"},
        {R"({"arguments":[1]})", "invalid type: integer `1`, expected a string"},
        {R"({"timeout_millis":-5})", "invalid value: integer `-5`, expected u64"},
    };
    for (auto [text, error] : cases) EXPECT_EQ(message_of<CustomHostSpec>(text), error) << text;
}

}  // namespace
}  // namespace vesk::facts
