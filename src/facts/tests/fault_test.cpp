/*
 * Checks the two ways a Fault is read and the two ways it is written. The text path reads JSON
 * text straight into the type. The payload path first parses the text into a json::Value and then
 * converts a list of faults with read_fault_list_value. Both take the object form and the
 * six-element array form, but they differ where the tests pin them: text errors can carry a
 * position while payload errors carry none, text rejects a repeated key while the payload keeps
 * the last value, and a seventh array element fails with different messages. write_fault and
 * fault_to_value both emit the key order of kFaultText.
 */
#include <gtest/gtest.h>

#include <string>

#include "src/facts/fault_json.hpp"
#include "src/facts/tests/support.hpp"

namespace vesk::facts {
namespace {

using testing::error_of;
using testing::message_of;
using testing::read_ok;

const std::string kFaultText =
    R"({"code":"QVRTS201","path":"models/orders.sql","line":3,"column":7,"message":"m","remediation":"r"})";
// The field list that every unknown-field message ends with, in declared order.
const std::string kKeys = "one of `code`, `path`, `line`, `column`, `message`, `remediation`";
// The value that kFaultText and its array form must read to.
const Fault kFault{"QVRTS201", "models/orders.sql", 3, 7, "m", "r"};

// Reads a payload text (already parsed, as the host step holds it) into faults.
Result<std::vector<Fault>> from_payload(std::string_view text) {
    auto value = json::parse_value(text);
    EXPECT_TRUE(value.ok()) << text;
    return read_fault_list_value(std::move(value).value());
}

// Folds the result into its error text, or "<ok>", so the table can compare strings.
std::string payload_error(std::string_view text) {
    auto r = from_payload(text);
    return r.ok() ? std::string("<ok>") : r.error();
}

TEST(FaultRead, ObjectAndArrayFormsOnBothPaths) {
    const std::string texts[] = {
        kFaultText,
        R"({"remediation":"r","message":"m","column":7,"line":3,"path":"models/orders.sql","code":"QVRTS201"})",
        R"(["QVRTS201","models/orders.sql",3,7,"m","r"])",
    };
    for (const std::string& text : texts) {
        EXPECT_EQ(read_ok<Fault>(text), kFault) << text;
        auto payload = from_payload("[" + text + "]");
        ASSERT_TRUE(payload.ok()) << payload.error();
        ASSERT_EQ(payload->size(), 1u);
        EXPECT_EQ((*payload)[0], kFault);
    }
    // The largest u64 still reads as a line number.
    EXPECT_EQ(read_ok<Fault>(R"(["c","p",18446744073709551615,0,"m",""])").line, 18446744073709551615ull);
    EXPECT_TRUE(read_ok<Fault>(R"(["c","p",1,1,"m",""])").remediation.empty());
}

TEST(FaultRead, TextErrors) {
    const std::pair<std::string_view, std::string> cases[] = {
        {R"({"code":"A","path":"p","line":1,"column":1,"message":"m","remediation":null})",
         "invalid type: null, expected a string"},
        {R"({"code":"A","path":"p","line":1,"column":1,"message":"m"})", "missing field `remediation`"},
        {"{}", "missing field `code`"},
        {R"({"line":1})", "missing field `code`"},
        {R"({"severity":"x"})", "unknown field `severity`, expected " + kKeys},
        {R"({"Code":"x"})", "unknown field `Code`, expected " + kKeys},
        {R"({"line":-1})", "invalid value: integer `-1`, expected u64"},
        {R"({"line":1.5})", "invalid type: floating point `1.5`, expected u64"},
        {R"({"line":-0})", "invalid type: floating point `-0.0`, expected u64"},
        {R"({"line":"1"})", "invalid type: string \"1\", expected u64"},
        {R"({"code":"A","code":"B"})", "duplicate field `code`"},
        {R"(["c","p",1,1,"m"])", "invalid length 5, expected struct Fault with 6 elements"},
        {R"(["c","p",1,1,"m","r","x"])", "trailing characters"},
        {R"(["c","p",1,1,"m","r",])", "trailing comma"},
        {"5", "invalid type: integer `5`, expected struct Fault"},
    };
    for (const auto& [text, error] : cases) EXPECT_EQ(message_of<Fault>(text), error) << text;
    // error_of adds the position: column 17 is the closing bracket, where the sixth element was
    // due.
    EXPECT_EQ(error_of<Fault>(R"(["c","p",1,1,"m"])"), "invalid length 5, expected struct Fault with 6 elements at line 1 column 17");
    EXPECT_EQ(error_of<Fault>("[\"c\",\"p\",1,1,\"m\",\"r\",\n\"x\"]"), "trailing characters at line 2 column 1");
}

TEST(FaultRead, PayloadErrorsCarryNoPosition) {
    const std::pair<std::string_view, std::string> cases[] = {
        {"{}", "invalid type: map, expected a sequence"},
        {"null", "invalid type: null, expected a sequence"},
        {"[5]", "invalid type: integer `5`, expected struct Fault"},
        {"[null]", "invalid type: null, expected struct Fault"},
        {R"([["c","p",1,1,"m"]])", "invalid length 5, expected struct Fault with 6 elements"},
        // A seventh element fails only after the six fields passed their checks.
        {R"([["c","p",1,1,"m","r","x"]])", "invalid length 7, expected fewer elements in array"},
        {R"([["c","p",-1,1,"m","r","x"]])", "invalid value: integer `-1`, expected u64"},
        {R"([{"code":"A","path":"p","line":1,"column":1,"message":"m"}])", "missing field `remediation`"},
        {R"([{"severity":"x"}])", "unknown field `severity`, expected " + kKeys},
        {R"([{"line":1.5}])", "invalid type: floating point `1.5`, expected u64"},
        {R"([{"remediation":null}])", "invalid type: null, expected a string"},
        // The first failing element ends the read.
        {R"([["c","p",1,1,"m","r"],{"code":1},[1]])", "invalid type: integer `1`, expected a string"},
    };
    for (const auto& [text, error] : cases) EXPECT_EQ(payload_error(text), error) << text;
    // An empty list reads as no faults.
    auto empty = from_payload("[]");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->empty());
}

TEST(FaultRead, PayloadRepeatedKeyKeepsItsLastValue) {
    auto r = from_payload(R"([{"code":"A","path":"p","line":1,"column":1,"message":"m","remediation":"r","code":"B"}])");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ((*r)[0].code, "B");
    // The text path rejects the same repeat that the payload path above accepts.
    EXPECT_EQ(message_of<Fault>(R"({"code":"A","code":"B"})"), "duplicate field `code`");
}

TEST(FaultRead, LargePayloadReadsInFull) {
    std::string text = "[";
    // Builds 20000 array-form faults whose line equals their index, so the last element must read
    // 19999 if order and count survive.
    for (int i = 0; i < 20000; ++i) {
        if (i) text += ',';
        text += R"(["XQVRTA001","p",)" + std::to_string(i) + R"(,1,"m","r"])";
    }
    text += "]";
    auto r = from_payload(text);
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->size(), 20000u);
    EXPECT_EQ((*r)[19999].line, 19999u);
}

TEST(FaultFieldMatcher, IndexesAndUnknown) {
    const std::string_view keys[] = {"code", "path", "line", "column", "message", "remediation"};
    // Each key matches its index in the positional order, from code at 0 through remediation at 5.
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(*match_fault_field(keys[i]), i);
    auto bad = match_fault_field("Code");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "unknown field `Code`, expected " + kKeys);
}

TEST(FaultWriters, GoldenTexts) {
    // Both key orders read to the same fault and are written back in kFaultText's order.
    for (const std::string& text :
         {kFaultText, std::string(R"({"remediation":"r","message":"m","column":7,"line":3,"path":"models/orders.sql","code":"QVRTS201"})")}) {
        std::string out;
        write_fault(read_ok<Fault>(text), out);
        EXPECT_EQ(out, kFaultText);
    }
    std::string out;
    // Edge values: the largest u64, a zero column, a backslash, quotes, newline, tab and the
    // control byte 0x1f, plus UTF-8 bytes and the DEL byte 0x7f.
    write_fault(Fault{"XQVRTA001", "a\\b", 18446744073709551615ull, 0, "say \"hi\"\n\t\x1f", "caf\xc3\xa9 / x\x7f"}, out);
    EXPECT_EQ(out, "{\"code\":\"XQVRTA001\",\"path\":\"a\\\\b\",\"line\":18446744073709551615,\"column\":0,"
                   "\"message\":\"say \\\"hi\\\"\\n\\t\\u001f\",\"remediation\":\"caf\xc3\xa9 / x\x7f\"}");
    // fault_to_value followed by json::to_string produces the same text as write_fault.
    EXPECT_EQ(json::to_string(fault_to_value(kFault)), kFaultText);
}

}  // namespace
}  // namespace vesk::facts
