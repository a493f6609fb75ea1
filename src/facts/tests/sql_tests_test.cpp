/*
 * Tests for reading and writing SQL test facts, scenario facts and their parts. The readers accept
 * object or positional array forms, and report missing, unknown, duplicate, null and out-of-range
 * values with exact messages. The writers always emit objects with keys in a fixed order, whatever
 * order the input used, and they write every absent optional field as null. Variants given as
 * one-key objects are written back as plain strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "src/facts/sql_tests_json.hpp"
#include "src/facts/tests/support.hpp"

namespace vesk::facts {
namespace {

using testing::error_of;
using testing::message_of;
using testing::read_ok;

// The ten required keys of a SqlTestFact, with `extra` spliced in before the last.
std::string test_fact(std::string_view extra = "", std::string_view mode = R"("model")") {
    // The mode defaults to the string "model". The extra text lands just before tested_resources,
    // so it must end with a comma.
    return std::string(R"({"source_path":"tests/unit/test_orders__late.sql","ownership_root":"sales","block_index":0,)"
                       R"("name":"orders__late","mode":)") +
           std::string(mode) +
           R"(,"expected_model_names":[],"assertion_names":["a"],"assertion_target_model_names":[],)"
           R"("target_model_names":["orders"],)" +
           std::string(extra) + R"("tested_resources":[]})";
}

// A SqlTestFact array of the given number of elements (of the full 17).
std::string test_fact_array(std::size_t n) {
    // Seventeen values in field order: index 11 is the mode ("macro"), and the last is the
    // tested-resources list with one macro entry.
    static const char* const elements[] = {
        R"("s")", R"("o")", "0", R"("n")", "null", "null", "null", "null", "null", "[]", "[]", R"("macro")",
        "[]",     "[]",     "[]", "[]",     R"([{"kind":"macro","name":"m"}])"};
    std::string out = "[";
    for (std::size_t i = 0; i < n; ++i) {
        if (i) out += ',';
        out += elements[i];
    }
    return out + "]";
}

TEST(SqlTestFactRead, RequiredKeysAlone) {
    const SqlTestFact f = read_ok<SqlTestFact>(test_fact());
    EXPECT_EQ(f.source_path, "tests/unit/test_orders__late.sql");
    EXPECT_EQ(f.block_index, 0u);
    // Absent optional fields read as empty, and absent lists read as empty vectors.
    EXPECT_FALSE(f.explicit_name || f.parent_name || f.case_name || f.case_index || f.case_fingerprint);
    EXPECT_TRUE(f.parameter_schema.empty());
    EXPECT_TRUE(f.parameters.empty());
    EXPECT_EQ(f.mode, SqlTestMode::Model);
    EXPECT_EQ(f.target_model_names, std::vector<std::string>{"orders"});

    const SqlTestFact n = read_ok<SqlTestFact>(test_fact(R"("explicit_name":null,"case_index":null,)"));
    EXPECT_FALSE(n.explicit_name.has_value());
    EXPECT_FALSE(n.case_index.has_value());
    // A case index of 0 is present and distinct from null.
    EXPECT_EQ(read_ok<SqlTestFact>(test_fact(R"("case_index":0,)")).case_index, std::optional<std::uint64_t>(0));
}

TEST(SqlTestFactRead, MissingUnknownAndNull) {
    std::string no_mode = test_fact();
    no_mode.erase(no_mode.find(R"("mode":"model",)"), std::string_view(R"("mode":"model",)").size());
    EXPECT_EQ(message_of<SqlTestFact>(no_mode), "missing field `mode`");
    std::string neither = no_mode;
    neither.erase(neither.find(R"("source_path":"tests/unit/test_orders__late.sql",)"),
                  std::string_view(R"("source_path":"tests/unit/test_orders__late.sql",)").size());
    // With both keys missing, source_path is reported because it comes first in field order.
    EXPECT_EQ(message_of<SqlTestFact>(neither), "missing field `source_path`");
    // An unknown key wins over a missing one, wherever it stands.
    EXPECT_EQ(message_of<SqlTestFact>(R"({"bogus":1})").substr(0, 22), "unknown field `bogus`,");
    EXPECT_EQ(message_of<SqlTestFact>(R"({"name":"x","bogus":1})").substr(0, 22), "unknown field `bogus`,");
    EXPECT_EQ(message_of<SqlTestFact>(R"({"bogus":1})"),
              "unknown field `bogus`, expected one of `source_path`, `ownership_root`, `block_index`, `name`, "
              "`explicit_name`, `parent_name`, `case_name`, `case_index`, `case_fingerprint`, `parameter_schema`, "
              "`parameters`, `mode`, `expected_model_names`, `assertion_names`, `assertion_target_model_names`, "
              "`target_model_names`, `tested_resources`");
    // A null list gives an invalid-type error, while a null mode below gives "expected value".
    EXPECT_EQ(message_of<SqlTestFact>(test_fact(R"("parameters":null,)")), "invalid type: null, expected a sequence");
    EXPECT_EQ(message_of<SqlTestFact>(test_fact("", "null")), "expected value");
    EXPECT_EQ(message_of<SqlTestFact>(test_fact("", R"("TABLE_FN")")),
              "unknown variant `TABLE_FN`, expected one of `model`, `macro`, `udf`, `table_fn`");
    EXPECT_EQ(read_ok<SqlTestFact>(test_fact("", R"("table_fn")")).mode, SqlTestMode::TableFn);
    // The one-key object form of a variant reads the same as its string form.
    EXPECT_EQ(read_ok<SqlTestFact>(test_fact("", R"({"table_fn":null})")).mode, SqlTestMode::TableFn);
    // test_fact already holds block_index 0, so this adds a second copy of the key.
    EXPECT_EQ(message_of<SqlTestFact>(test_fact(R"("block_index":1,)")), "duplicate field `block_index`");
}

TEST(SqlTestFactRead, ArrayLengths) {
    const SqlTestFact f = read_ok<SqlTestFact>(test_fact_array(17));
    EXPECT_EQ(f.mode, SqlTestMode::Macro);
    ASSERT_EQ(f.tested_resources.size(), 1u);
    EXPECT_EQ(f.tested_resources[0].kind, TestedResourceKind::Macro);
    EXPECT_FALSE(f.explicit_name.has_value());

    // Short arrays: positions 5 to 10 take defaults, so 5 to 10 elements name `mode`.
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 0},  {3, 3},  {4, 4},  {5, 11}, {7, 11},
                                                         {10, 11}, {11, 11}, {12, 12}, {16, 16}};
    // For example, 7 elements end at index 6; indices 7 to 10 take defaults, and index 11, the
    // mode, is the first required element missing.
    for (auto [length, position] : cases)
        EXPECT_EQ(message_of<SqlTestFact>(test_fact_array(length)),
                  "invalid length " + std::to_string(position) + ", expected struct SqlTestFact with 17 elements")
            << length;
    EXPECT_EQ(message_of<SqlTestFact>(test_fact_array(17).insert(test_fact_array(17).size() - 1, ",1")),
              "trailing characters");
}

TEST(SqlTestFactRead, Numbers) {
    EXPECT_EQ(message_of<SqlTestFact>(R"({"block_index":-1})"), "invalid value: integer `-1`, expected u64");
    EXPECT_EQ(message_of<SqlTestFact>(R"({"block_index":2.0})"), "invalid type: floating point `2.0`, expected u64");
    EXPECT_EQ(message_of<SqlTestFact>(R"({"block_index":"2"})"), "invalid type: string \"2\", expected u64");
    // -0 is read as the float -0.0, so it is rejected even though its value is zero.
    EXPECT_EQ(message_of<SqlTestFact>(R"({"case_index":-0})"), "invalid type: floating point `-0.0`, expected u64");
    // 2^64 does not fit in a uint64_t, so it is read as a float and shown rounded.
    EXPECT_EQ(message_of<SqlTestFact>(R"({"block_index":18446744073709551616})"),
              "invalid type: floating point `18446744073709552000.0`, expected u64");
    // The largest uint64_t still reads as an integer.
    EXPECT_EQ(read_ok<SqlTestFact>(test_fact(R"("case_index":18446744073709551615,)")).case_index,
              std::optional<std::uint64_t>(18446744073709551615ull));
}

TEST(SqlTestPartsRead, FormsAndErrors) {
    // model is a valid test mode but not a valid tested-resource kind.
    EXPECT_EQ(message_of<TestedResource>(R"({"kind":"model","name":"x"})"),
              "unknown variant `model`, expected one of `macro`, `udf`, `table_fn`");
    EXPECT_EQ(message_of<TestedResource>(R"({"kind":"udf","name":"x","extra":1})"),
              "unknown field `extra`, expected `kind` or `name`");
    EXPECT_EQ(message_of<TestedResource>(R"(["udf"])"), "invalid length 1, expected struct TestedResource with 2 elements");
    EXPECT_EQ(message_of<TestedResource>(R"({"kind":null,"name":"x"})"), "expected value");

    const SqlTestParameterValueFact v = read_ok<SqlTestParameterValueFact>(R"({"name":"a","type":"INT","value":null})");
    // A null value is kept as a JSON null, yet the value key itself is required.
    EXPECT_TRUE(v.value.is_null());
    EXPECT_EQ(message_of<SqlTestParameterValueFact>(R"({"name":"a","type":"INT"})"), "missing field `value`");
    EXPECT_EQ(message_of<SqlTestParameterValueFact>(R"(["a","INT"])"),
              "invalid length 2, expected struct SqlTestParameterValueFact with 3 elements");
    // Booleans must be JSON true or false; 1 is not accepted.
    EXPECT_EQ(message_of<SqlTestParameterFact>(R"({"name":"a","type":"INT","nullable":1})"),
              "invalid type: integer `1`, expected a boolean");
    EXPECT_EQ(message_of<SqlTestParameterFact>(R"(["a","INT"])"),
              "invalid length 2, expected struct SqlTestParameterFact with 3 elements");
    EXPECT_EQ(message_of<SqlTestParameterFact>("[]"), "invalid length 0, expected struct SqlTestParameterFact with 3 elements");
    EXPECT_EQ(message_of<SqlTestParameterFact>(R"({"name":"a"})"), "missing field `type`");
}

TEST(SqlScenarioFactRead, FormsAndErrors) {
    const std::string full =
        R"({"source_path":"tests/scenarios/orders__late.sql","ownership_root":"sales","name":"orders__late",)"
        R"("expected_model_names":[],"assertion_names":[],"assertion_target_model_names":[],"target_model_names":["orders"]})";
    EXPECT_FALSE(read_ok<SqlScenarioFact>(full).description.has_value());
    std::string with_null = full;
    with_null.insert(1, R"("description":null,)");
    EXPECT_FALSE(read_ok<SqlScenarioFact>(with_null).description.has_value());
    // The description at index 3 is optional in object form, yet the array form still needs all
    // eight elements.
    EXPECT_EQ(message_of<SqlScenarioFact>(R"(["s","o","n",null,[],[],[]])"),
              "invalid length 7, expected struct SqlScenarioFact with 8 elements");
    EXPECT_EQ(message_of<SqlScenarioFact>(R"(["s","o","n"])"),
              "invalid length 3, expected struct SqlScenarioFact with 8 elements");
    const SqlScenarioFact a = read_ok<SqlScenarioFact>(R"(["s","o","n","d",[],[],[],["t"]])");
    EXPECT_EQ(a.description, std::optional<std::string>("d"));
    EXPECT_EQ(a.target_model_names, std::vector<std::string>{"t"});
    EXPECT_EQ(message_of<SqlScenarioFact>(R"({"description":1})"), "invalid type: integer `1`, expected a string");
    EXPECT_EQ(message_of<SqlScenarioFact>("{}"), "missing field `source_path`");
}

// The written forms feed the project fingerprint byte for byte.
TEST(SqlTestWriters, GoldenTexts) {
    std::string out;
    // The input keys are out of order. The output follows the fixed order and adds
    // "description":null.
    write_sql_scenario_fact(read_ok<SqlScenarioFact>(
                                R"({"target_model_names":["orders"],"source_path":"tests/scenarios/orders__late.sql",)"
                                R"("ownership_root":"sales","name":"orders__late","expected_model_names":[],)"
                                R"("assertion_names":[],"assertion_target_model_names":[]})"),
                            out);
    EXPECT_EQ(out,
              R"({"source_path":"tests/scenarios/orders__late.sql","ownership_root":"sales","name":"orders__late",)"
              R"("description":null,"expected_model_names":[],"assertion_names":[],"assertion_target_model_names":[],)"
              R"("target_model_names":["orders"]})");

    out.clear();
    // The one-key object variant is written back as the plain string "table_fn".
    write_tested_resource(read_ok<TestedResource>(R"({"kind":{"table_fn":null},"name":"fn_sales"})"), out);
    EXPECT_EQ(out, R"({"kind":"table_fn","name":"fn_sales"})");
    out.clear();
    // The value is read from array form; the writer emits object form.
    write_sql_test_parameter_value_fact(read_ok<SqlTestParameterValueFact>(R"(["limit","INTEGER",10])"), out);
    EXPECT_EQ(out, R"({"name":"limit","type":"INTEGER","value":10})");
    out.clear();
    write_sql_test_parameter_fact(SqlTestParameterFact{"p", "TEXT", true}, out);
    EXPECT_EQ(out, R"({"name":"p","type":"TEXT","nullable":true})");

    // Parameter values as read: key order, the float form, null.
    const std::pair<std::string_view, std::string_view> values[] = {
        {R"({"b":1,"a":2})", R"({"b":1,"a":2})"}, {"1.0", "1.0"}, {"1e2", "100.0"}, {"10", "10"},
        {"1e16", "1e+16"}, {"null", "null"}, {"-2.5e300", "-2.5e+300"}, {"0.5", "0.5"}, {"1234.5", "1234.5"},
    };
    for (auto [in, written] : values) {
        out.clear();
        // The value is wrapped as the third element of the array form.
        write_sql_test_parameter_value_fact(read_ok<SqlTestParameterValueFact>(R"(["n","t",)" + std::string(in) + "]"), out);
        EXPECT_EQ(out, R"({"name":"n","type":"t","value":)" + std::string(written) + "}") << in;
    }

    out.clear();
    write_sql_test_fact(
        read_ok<SqlTestFact>(
            R"({"tested_resources":[{"kind":{"macro":null},"name":"m"}],"mode":{"udf":null},"case_index":0,)"
            R"("parameters":[{"name":"p","type":"INT","value":3}],"parameter_schema":[["p","INT",false]],)"
            R"("case_name":"c\n\u00e9","source_path":"tests/unit/test_orders__late.sql","ownership_root":"sales",)"
            R"("block_index":0,"name":"orders__late","expected_model_names":[],"assertion_names":["a"],)"
            R"("assertion_target_model_names":[],"target_model_names":["orders"]})"),
        out);
    EXPECT_EQ(out,
              "{\"source_path\":\"tests/unit/test_orders__late.sql\",\"ownership_root\":\"sales\",\"block_index\":0,"
              "\"name\":\"orders__late\",\"explicit_name\":null,\"parent_name\":null,\"case_name\":\"c\\n\xc3\xa9\","
              "\"case_index\":0,\"case_fingerprint\":null,\"parameter_schema\":[{\"name\":\"p\",\"type\":\"INT\","
              "\"nullable\":false}],\"parameters\":[{\"name\":\"p\",\"type\":\"INT\",\"value\":3}],\"mode\":\"udf\","
              "\"expected_model_names\":[],\"assertion_names\":[\"a\"],\"assertion_target_model_names\":[],"
              "\"target_model_names\":[\"orders\"],\"tested_resources\":[{\"kind\":\"macro\",\"name\":\"m\"}]}");

    out.clear();
    // Both list writers append to the same buffer, and each empty list adds "[]".
    write_sql_test_fact_list({}, out);
    write_sql_scenario_fact_list({}, out);
    EXPECT_EQ(out, "[][]");
}

}  // namespace
}  // namespace vesk::facts
