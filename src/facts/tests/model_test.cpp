/*
 * Checks how a Model and its parts (Reference, Column, Declaration, DeclarationMember) are read
 * from JSON and how they are written back. Each struct accepts an object keyed by field name or an
 * array whose elements fill the fields in declared order, and any field left out keeps its empty
 * default. read_ok gives whole values to compare, and message_of gives the bare error message. One
 * column case uses error_of, which also pins the line and column. The writer tests fix exact
 * texts: every field appears in the struct's order, absent optionals are written as null, and
 * free-form values keep their key order and float forms.
 */
#include <gtest/gtest.h>

#include <string>

#include "src/facts/model_json.hpp"
#include "src/facts/tests/support.hpp"

namespace vesk::facts {
namespace {

using testing::error_of;
using testing::message_of;
using testing::read_ok;

// The tail of each unknown-field message for Model. It names the twelve keys in the order the
// array form fills them, and the Errors test appends it to any expected text that ends in
// "expected ".
const std::string kModelKeys =
    "one of `name`, `relative_path`, `query_sql`, `authored_sql`, `config`, `references`, `columns`, "
    "`enum_columns`, `enum_declarations`, `constant_declarations`, `declared_audit_count`, `targeting_test_count`";

// An array may stop early: its two elements fill name and relative_path, and every later field
// keeps its default, just as with {} and [].
TEST(ModelRead, EmptyObjectAndArrayAreCompleteModels) {
    EXPECT_EQ(read_ok<Model>("{}"), Model{});
    EXPECT_EQ(read_ok<Model>("[]"), Model{});
    const Model two = read_ok<Model>(R"(["orders","models/orders.sql"])");
    EXPECT_EQ(two.name, "orders");
    EXPECT_EQ(two.relative_path, "models/orders.sql");
    EXPECT_TRUE(two.query_sql.empty());
    EXPECT_TRUE(two.config.empty());
    EXPECT_EQ(two.targeting_test_count, 0u);
}

// The twelve elements run in the same order as kModelKeys, so each field below can be traced to
// one element.
TEST(ModelRead, TwelveElementsFillEveryFieldAndAThirteenthFails) {
    const std::string twelve =
        R"(["n","p","select 1","select 1 -- a",{"materialized":"table"},[["ref","a"]],[["id","INTEGER"]],["status"],)"
        R"([{"name":"e"}],[{"name":"c"}],3,4])";
    const Model m = read_ok<Model>(twelve);
    EXPECT_EQ(m.name, "n");
    EXPECT_EQ(m.relative_path, "p");
    EXPECT_EQ(m.query_sql, "select 1");
    EXPECT_EQ(m.authored_sql, "select 1 -- a");
    ASSERT_EQ(m.config.size(), 1u);
    EXPECT_EQ(m.config.at("materialized"), json::Value("table"));
    ASSERT_EQ(m.references.size(), 1u);
    EXPECT_EQ(m.references[0].ref_name, "a");
    // A two-element reference leaves ref_package empty.
    EXPECT_FALSE(m.references[0].ref_package.has_value());
    ASSERT_EQ(m.columns.size(), 1u);
    EXPECT_EQ(m.columns[0].type, "INTEGER");
    EXPECT_EQ(m.enum_columns, std::vector<std::string>{"status"});
    EXPECT_EQ(m.enum_declarations.at(0).name, "e");
    EXPECT_EQ(m.constant_declarations.at(0).name, "c");
    EXPECT_EQ(m.declared_audit_count, 3u);
    EXPECT_EQ(m.targeting_test_count, 4u);
    // Cutting the closing bracket and appending ",5]" gives a thirteenth element, which is refused
    // as trailing characters.
    EXPECT_EQ(message_of<Model>(twelve.substr(0, twelve.size() - 1) + ",5]"), "trailing characters");
}

TEST(ModelRead, ConfigIsASortedMapWhoseRepeatedKeyKeepsItsLastValue) {
    // "b" appears twice but yields one entry, holding the later value "last", so the map holds two
    // keys. The nested object keeps its text order, "z" before "y", because only the top-level
    // config is a sorted map.
    const Model m = read_ok<Model>(R"({"config":{"b":1,"a":{"z":1,"y":[2.5,null]},"b":"last"}})");
    ASSERT_EQ(m.config.size(), 2u);
    auto it = m.config.begin();
    EXPECT_EQ(it->first, "a");
    EXPECT_EQ(json::to_string(it->second), R"({"z":1,"y":[2.5,null]})");
    ++it;
    EXPECT_EQ(it->first, "b");
    EXPECT_EQ(it->second, json::Value("last"));
    // A key that is a prefix of another sorts first; bytes compare unsigned.
    const Model p = read_ok<Model>(R"({"config":{"ab":1,"\u00e9":2,"a":3,"B":4}})");
    std::vector<std::string> keys;
    for (const auto& [k, v] : p.config) keys.push_back(k);
    // Worked order: "B" (0x42) comes before "a" (0x61), "a" comes before "ab" as its prefix, and
    // the é bytes begin 0xc3, which sorts after all ASCII when compared unsigned.
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "ab", "\xc3\xa9"}));
}

TEST(ModelRead, Errors) {
    // Whole-number floats are still refused for u32 fields, and the message shows the float in
    // normalized form, so 1e2 is reported as `100.0`.
    const testing::ErrorCase cases[] = {
        {R"({"name":"a","name":1})", "duplicate field `name`"},
        {R"({"Name":"a"})", "unknown field `Name`, expected "},
        {R"({"materialized":"table"})", "unknown field `materialized`, expected "},
        {R"({"config":null})", "invalid type: null, expected a map"},
        {R"({"config":[]})", "invalid type: sequence, expected a map"},
        {R"({"columns":null})", "invalid type: null, expected a sequence"},
        {R"({"name":null})", "invalid type: null, expected a string"},
        {R"({"declared_audit_count":null})", "invalid type: null, expected u32"},
        {R"({"declared_audit_count":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"declared_audit_count":-1})", "invalid value: integer `-1`, expected u32"},
        {R"({"targeting_test_count":1.0})", "invalid type: floating point `1.0`, expected u32"},
        {R"({"targeting_test_count":1e2})", "invalid type: floating point `100.0`, expected u32"},
        {"null", "invalid type: null, expected struct Model"},
        {"5", "invalid type: integer `5`, expected struct Model"},
    };
    // Unknown-field cases give only the start of their message, and the loop completes it with
    // kModelKeys so the long list is written once.
    for (const auto& c : cases) {
        std::string expected(c.error);
        if (expected.ends_with("expected ")) expected += kModelKeys;
        EXPECT_EQ(message_of<Model>(c.text), expected) << c.text;
    }
    // 4294967295 is the largest u32, one below the refused 4294967296, so the upper bound is
    // inclusive.
    EXPECT_EQ(read_ok<Model>(R"({"declared_audit_count":4294967295})").declared_audit_count, 4294967295u);
}

TEST(ReferenceRead, FormsAndErrors) {
    const Reference r = read_ok<Reference>(R"(["model","orders"])");
    EXPECT_EQ(r.ref_kind, "model");
    EXPECT_EQ(r.ref_name, "orders");
    EXPECT_FALSE(r.ref_package.has_value());
    // A null ref_package reads as none, the same as leaving it out, while a null ref_kind or
    // ref_name is a type error.
    EXPECT_EQ(read_ok<Reference>(R"({"ref_package":null})"), Reference{});
    EXPECT_EQ(read_ok<Reference>(R"(["a","b","pkg"])").ref_package, std::optional<std::string>("pkg"));
    EXPECT_EQ(message_of<Reference>(R"(["a","b","c","d"])"), "trailing characters");
    EXPECT_EQ(message_of<Reference>(R"({"kind":"a"})"),
              "unknown field `kind`, expected one of `ref_kind`, `ref_name`, `ref_package`");
    EXPECT_EQ(message_of<Reference>(R"({"ref_kind":null})"), "invalid type: null, expected a string");
}

TEST(ColumnRead, TypeHasASecondKey) {
    EXPECT_EQ(read_ok<Column>("{}"), Column{});
    EXPECT_EQ(read_ok<Column>("[]"), Column{});
    // data_type and type are two spellings of the one field, so both inputs give equal columns.
    EXPECT_EQ(read_ok<Column>(R"({"data_type":"INTEGER"})"), read_ok<Column>(R"({"type":"INTEGER"})"));
    EXPECT_EQ(read_ok<Column>(R"({"data_type":"INTEGER"})").type, "INTEGER");
    // A repeat of either key names `type`, whichever came second.
    EXPECT_EQ(error_of<Column>(R"({"type":"INTEGER","data_type":"TEXT"})"), "duplicate field `type` at line 1 column 29");
    EXPECT_EQ(message_of<Column>(R"({"data_type":"INTEGER","type":"TEXT"})"), "duplicate field `type`");
    EXPECT_EQ(message_of<Column>(R"({"data_type":"INTEGER","data_type":"TEXT"})"), "duplicate field `type`");
    EXPECT_EQ(message_of<Column>(R"({"kind":1})"),
              "unknown field `kind`, expected one of `name`, `data_type`, `type`, `nullable`, `audit_count`");

    // The array form fills name, type, nullable and audit_count in that order; a fifth element is
    // trailing.
    const Column c = read_ok<Column>(R"(["id","INTEGER",true,2])");
    EXPECT_EQ(c.name, "id");
    EXPECT_EQ(c.nullable, std::optional<bool>(true));
    EXPECT_EQ(c.audit_count, 2u);
    EXPECT_EQ(message_of<Column>(R"(["id","INTEGER",true,2,0])"), "trailing characters");
    // A null nullable equals an absent one, leaving the optional empty.
    EXPECT_EQ(read_ok<Column>(R"({"nullable":null})"), Column{});
    EXPECT_EQ(message_of<Column>(R"({"nullable":"yes"})"), "invalid type: string \"yes\", expected a boolean");
    EXPECT_EQ(read_ok<Column>(R"({"audit_count":4294967295})").audit_count, 4294967295u);
    EXPECT_EQ(message_of<Column>(R"({"audit_count":4294967296})"), "invalid value: integer `4294967296`, expected u32");
    EXPECT_EQ(message_of<Column>(R"({"audit_count":-1})"), "invalid value: integer `-1`, expected u32");
}

TEST(DeclarationRead, FormsAndErrors) {
    EXPECT_EQ(message_of<DeclarationMember>(R"({"nam":"x"})"), "unknown field `nam`, expected `name` or `value`");
    EXPECT_EQ(message_of<Declaration>(R"({"kind":"x"})"),
              "unknown field `kind`, expected one of `name`, `relative_path`, `members`, `value`, `value_type`, "
              "`render_as`");
    // Every struct reports a null in a string field with the same text.
    const std::string null_text = "invalid type: null, expected a string";
    EXPECT_EQ(message_of<Reference>(R"({"ref_name":null})"), null_text);
    EXPECT_EQ(message_of<Column>(R"({"name":null})"), null_text);
    EXPECT_EQ(message_of<Declaration>(R"({"name":null})"), null_text);
    EXPECT_EQ(message_of<DeclarationMember>(R"({"name":null})"), null_text);
    EXPECT_EQ(message_of<Declaration>("true"), "invalid type: boolean `true`, expected struct Declaration");
    EXPECT_EQ(message_of<Declaration>(R"({"members":null})"), "invalid type: null, expected a sequence");
    EXPECT_EQ(message_of<Declaration>(R"({"members":[1]})"), "invalid type: integer `1`, expected struct DeclarationMember");
    // A Declaration has six fields, so a seventh array element is trailing.
    EXPECT_EQ(message_of<Declaration>(R"(["a","b",[],null,null,null,1])"), "trailing characters");
    EXPECT_EQ(message_of<DeclarationMember>(R"(["a",1,2])"), "trailing characters");
    // A member array with only a name leaves value as a default json::Value.
    EXPECT_EQ(read_ok<DeclarationMember>(R"(["a"])"), (DeclarationMember{"a", json::Value()}));

    // null and absent are the same for a declaration's value and a member's value.
    EXPECT_EQ(read_ok<Declaration>(R"({"value":null})"), read_ok<Declaration>("{}"));
    EXPECT_FALSE(read_ok<Declaration>(R"({"value":null})").value.has_value());
    EXPECT_EQ(read_ok<DeclarationMember>(R"({"name":"a","value":null})"), read_ok<DeclarationMember>(R"({"name":"a"})"));
    // Members may mix the array form and the object form, and object keys may come in any order.
    const Declaration d = read_ok<Declaration>(R"(["s","p",[["a",1],{"value":"x","name":"b"}],{"k":1},"text","enum"])");
    ASSERT_EQ(d.members.size(), 2u);
    EXPECT_EQ(d.members[1].name, "b");
    EXPECT_EQ(d.value_type, std::optional<std::string>("text"));
    EXPECT_EQ(d.render_as, std::optional<std::string>("enum"));
}

// The written forms feed the project fingerprint and every cache key.
TEST(ModelWriters, GoldenTexts) {
    std::string out;
    write_declaration(
        read_ok<Declaration>(R"({"name":"status","relative_path":"enums/status.yml","members":[{"name":"active","value":1}]})"),
        out);
    // value, value_type and render_as are absent in the input and come out as null, after the
    // three fields that were given.
    EXPECT_EQ(out,
              R"({"name":"status","relative_path":"enums/status.yml","members":[{"name":"active","value":1}],)"
              R"("value":null,"value_type":null,"render_as":null})");

    out.clear();
    write_declaration_member(read_ok<DeclarationMember>(R"({"name":"a"})"), out);
    EXPECT_EQ(out, R"({"name":"a","value":null})");

    // Free-form values as read: key order kept, the float form, escapes.
    out.clear();
    write_declaration(read_ok<Declaration>(
                          R"({"value":{"b":1,"a":2,"f":[1.0,1e2,10,1e16,0.00001,1.5e-7,-0.0,-3],"s":"t\tx\u001f\u00e9/"},)"
                          R"("value_type":"a\"b\\c\nd"})"),
                      out);
    EXPECT_EQ(out, "{\"name\":\"\",\"relative_path\":\"\",\"members\":[],"
                   "\"value\":{\"b\":1,\"a\":2,\"f\":[1.0,100.0,10,1e+16,0.00001,1.5e-7,-0.0,-3],"
                   "\"s\":\"t\\tx\\u001f\xc3\xa9/\"},"
                   "\"value_type\":\"a\\\"b\\\\c\\nd\",\"render_as\":null}");

    out.clear();
    // out is not cleared between the two list writes, so the second list follows the first "[]" in
    // the expected text.
    write_declaration_list({}, out);
    EXPECT_EQ(out, "[]");
    write_declaration_list({Declaration{}, Declaration{}}, out);
    EXPECT_EQ(out, "[][{\"name\":\"\",\"relative_path\":\"\",\"members\":[],\"value\":null,\"value_type\":null,"
                   "\"render_as\":null},{\"name\":\"\",\"relative_path\":\"\",\"members\":[],\"value\":null,"
                   "\"value_type\":null,\"render_as\":null}]");
}

TEST(ModelValues, GoldenTexts) {
    // The value form of a column names the field "type", never "data_type", and writes an empty
    // nullable as null.
    EXPECT_EQ(json::to_string(column_to_value(read_ok<Column>("{}"))),
              R"({"name":"","type":"","nullable":null,"audit_count":0})");
    EXPECT_EQ(json::to_string(column_to_value(read_ok<Column>(R"({"data_type":"INTEGER","nullable":false})"))),
              R"({"name":"","type":"INTEGER","nullable":false,"audit_count":0})");
    EXPECT_EQ(json::to_string(reference_to_value(read_ok<Reference>(R"(["model","orders"])"))),
              R"({"ref_kind":"model","ref_name":"orders","ref_package":null})");
    EXPECT_EQ(json::to_string(declaration_member_to_value(DeclarationMember{"a", json::Value::u64(7)})),
              R"({"name":"a","value":7})");
    EXPECT_EQ(json::to_string(declaration_to_value(Declaration{})),
              R"({"name":"","relative_path":"","members":[],"value":null,"value_type":null,"render_as":null})");

    const Model m = read_ok<Model>(
        R"({"targeting_test_count":2,"config":{"b":1,"a":{"y":1,"x":2}},"name":"orders","relative_path":"models/orders.sql",)"
        R"("columns":[{"name":"id","data_type":"INT"}],"references":[["ref","x"]],"enum_columns":["s"],)"
        R"("enum_declarations":[{"name":"e","value":null}],"query_sql":"select 1"})");
    // The output follows the struct's field order, not the input's. Top-level config keys come out
    // sorted, "a" before "b", while the nested object keeps "y" before "x" as read.
    EXPECT_EQ(json::to_string(model_to_value(m)),
              R"({"name":"orders","relative_path":"models/orders.sql","query_sql":"select 1","authored_sql":"",)"
              R"("config":{"a":{"y":1,"x":2},"b":1},"references":[{"ref_kind":"ref","ref_name":"x","ref_package":null}],)"
              R"("columns":[{"name":"id","type":"INT","nullable":null,"audit_count":0}],"enum_columns":["s"],)"
              R"("enum_declarations":[{"name":"e","relative_path":"","members":[],"value":null,"value_type":null,"render_as":null}],)"
              R"("constant_declarations":[],"declared_audit_count":0,"targeting_test_count":2})");
    // Two models that differ only in a nullable given as null or left out have one value.
    EXPECT_EQ(model_to_value(read_ok<Model>(R"({"columns":[{"nullable":null}]})")),
              model_to_value(read_ok<Model>(R"({"columns":[{}]})")));
}

}  // namespace
}  // namespace vesk::facts
