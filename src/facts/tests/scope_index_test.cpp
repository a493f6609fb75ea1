/*
 * Tests for the scope-index reader and every nested record it reads. Each record is accepted
 * either as a JSON object keyed by field name or as a positional array in field order. read_ok is
 * used for text that must parse and yields the record; message_of gives the error text of a failed
 * read, which is compared exactly. That error text covers unknown and duplicate keys, missing
 * fields, bad enum variants, wrong array lengths, nulls in the wrong place and trailing input.
 */
#include <gtest/gtest.h>

#include <string>

#include "src/facts/scope_index_json.hpp"
#include "src/facts/tests/support.hpp"

namespace vesk::facts {
namespace {

using testing::error_of;
using testing::message_of;
using testing::read_ok;

// A ScopeDeclaration array of the first n of its 15 elements.
std::string declaration_array(std::size_t n) {
    // Values in positional order: index 1 is the kind, index 5 the line (3), and the last is an
    // empty metadata object. The nulls fill optional slots.
    static const char* const elements[] = {R"("id")", R"("enum")", R"("status")", "null", R"("p.yml")", "3", "0",
                                           R"("global")", R"("enums")", "null", R"("enums")", R"("b")", R"("root")",
                                           "null", "{}"};
    // Commas go only between elements, so n of 0 gives "[]".
    std::string out = "[";
    for (std::size_t i = 0; i < n; ++i) {
        if (i) out += ',';
        out += elements[i];
    }
    return out + "]";
}

// Object form with only the keys that must be present; every optional key is absent.
const std::string kDeclaration =
    R"({"identity":"id","kind":"macro","name":"m","path":"macros/m.sql","line":0,"column":0,"scope":"local",)"
    R"("ownership_root":"sales","metadata":{}})";

TEST(ScopeIndexRead, FullIndexInBothForms) {
    // One list can mix object and array forms. An ownership root appears as ["core",null], and a
    // variant can be written as a one-key object with a null value, as in {"model":null}.
    const std::string text =
        R"({"schema_version":2,"ownership_roots":[{"path":"sales"},["core",null],{"path":"x","resource_kind":{"model":null}}],)"
        R"("resources":[{"identity":"r1","kind":"model","name":"orders","path":"models/orders.sql","ownership_root":"sales"},)"
        R"(["r2","function","fn","f.sql","sales","audit"],)"
        R"({"identity":"r3","kind":"model","name":"orders","path":"other.sql","ownership_root":"core","ownership_root_kind":null}],)"
        R"("declarations":[)" + kDeclaration + R"(],)"
        R"("usages":[{"consumer":"r1","declaration":"d","kind":"runtime"},["r1","d","generated",null,"ACTIVE"]],)"
        R"("grants":[{"resource":"r1","declaration":"d","through":"t","kind":"expected_model"}],)"
        R"("visibility":[{"resource":"r1","declaration":"d","reason":"local_owner"}],)"
        R"("inaccessible":[["r1","d","sibling_scope"]],)"
        R"("diagnostics":[{"code":"S024","message":"m","severity":"warning","line":null},)"
        R"(["S001","m","error","p",1,2,null,"r1"]],)"
        R"("complete":true,"completeness":{"discovery":true,"static_visibility":false,"runtime_usage":true,)"
        R"("relationships":false,"placement":true,"promotion_impact":false}})";
    const ScopeIndexFacts s = read_ok<ScopeIndexFacts>(text);
    EXPECT_EQ(s.schema_version, 2u);
    ASSERT_EQ(s.ownership_roots.size(), 3u);
    // An absent resource_kind and an explicit null both read as empty.
    EXPECT_FALSE(s.ownership_roots[0].resource_kind.has_value());
    EXPECT_FALSE(s.ownership_roots[1].resource_kind.has_value());
    EXPECT_EQ(s.ownership_roots[2].resource_kind, std::optional<ScopeResourceKind>(ScopeResourceKind::Model));
    // Entries with the same name both stay, in list order.
    ASSERT_EQ(s.resources.size(), 3u);
    EXPECT_EQ(s.resources[0].name, s.resources[2].name);
    EXPECT_EQ(s.resources[1].kind, ScopeResourceKind::Function);
    EXPECT_EQ(s.resources[1].ownership_root_kind, std::optional<ScopeResourceKind>(ScopeResourceKind::Audit));
    ASSERT_EQ(s.usages.size(), 2u);
    EXPECT_FALSE(s.usages[0].through.has_value());
    // In array form the fifth usage element is the enum member.
    EXPECT_EQ(s.usages[1].enum_member, std::optional<std::string>("ACTIVE"));
    EXPECT_EQ(s.grants.at(0).kind, ScopeGrantKind::ExpectedModel);
    EXPECT_EQ(s.visibility.at(0).reason, ScopeVisibilityReason::LocalOwner);
    EXPECT_EQ(s.inaccessible.at(0).reason, ScopeInaccessibleReason::SiblingScope);
    ASSERT_EQ(s.diagnostics.size(), 2u);
    EXPECT_EQ(s.diagnostics[0].code, ScopeDiagnosticCode::S024);
    EXPECT_FALSE(s.diagnostics[0].line.has_value());
    EXPECT_EQ(s.diagnostics[1].column, std::optional<std::uint64_t>(2));
    EXPECT_TRUE(s.complete);
    EXPECT_TRUE(s.completeness.placement);
    EXPECT_FALSE(s.completeness.promotion_impact);

    // The whole index can be an eleven-element array, and its completeness can be an array of six
    // booleans.
    const ScopeIndexFacts a = read_ok<ScopeIndexFacts>(
        R"([2,[],[],[],[],[],[],[],[],false,[true,true,true,true,true,true]])");
    EXPECT_TRUE(a.completeness.discovery && a.completeness.promotion_impact);
    // Empty lists, complete false and an all-false completeness compare equal to a
    // default-constructed ScopeIndexFacts.
    EXPECT_EQ(read_ok<ScopeIndexFacts>(R"([2,[],[],[],[],[],[],[],[],false,{"discovery":false,"static_visibility":false,)"
                                       R"("runtime_usage":false,"relationships":false,"placement":false,"promotion_impact":false}])"),
              ScopeIndexFacts{});
}

TEST(ScopeIndexRead, RecordErrors) {
    const std::pair<std::string_view, std::string_view> ownership[] = {
        {R"(["sales"])", "invalid length 1, expected struct ScopeOwnershipRoot with 2 elements"},
        {R"({"path":"a","resource_kind":null,"x":1})", "unknown field `x`, expected `path` or `resource_kind`"},
        {R"({"resource_kind":"model"})", "missing field `path`"},
        {R"({"path":"a","resource_kind":"Model"})",
         "unknown variant `Model`, expected one of `model`, `test`, `scenario`, `hook`, `function`, `audit`, `source`"},
    };
    // The structured binding copies the two string_views of each pair.
    for (auto [text, error] : ownership) EXPECT_EQ(message_of<ScopeOwnershipRoot>(text), error) << text;

    EXPECT_EQ(message_of<ScopeResource>(R"({"identity":"i","kind":"MODEL","name":"n","path":"p","ownership_root":"o"})"),
              "unknown variant `MODEL`, expected one of `model`, `test`, `scenario`, `hook`, `function`, `audit`, `source`");
    // A null variant gives "expected value", not the "invalid type: null" message a null list or
    // boolean gets below.
    EXPECT_EQ(message_of<ScopeResource>(R"({"identity":"i","kind":null})"), "expected value");
    // The reported length is the number of elements read, here 5 of the 6 required.
    EXPECT_EQ(message_of<ScopeResource>(R"(["i","model","n","p","o"])"),
              "invalid length 5, expected struct ScopeResource with 6 elements");
    EXPECT_EQ(message_of<ScopeGrant>(R"({"resource":"r","declaration":"d","through":"t","kind":"runtime"})"),
              "unknown variant `runtime`, expected `expected_model`");
    EXPECT_EQ(read_ok<ScopeGrant>(R"(["r","d","t",{"expected_model":null}])").through, "t");
    EXPECT_EQ(message_of<ScopeGrant>(R"(["r","d","t"])"), "invalid length 3, expected struct ScopeGrant with 4 elements");
    // A surplus element is reported as trailing characters, not as a length error.
    EXPECT_EQ(message_of<ScopeGrant>(R"(["r","d","t","expected_model",1])"), "trailing characters");
    // The array form needs all five elements even though through and enum_member may be absent in
    // object form.
    EXPECT_EQ(message_of<ScopeUsage>(R"(["c","d","runtime"])"), "invalid length 3, expected struct ScopeUsage with 5 elements");
    EXPECT_EQ(message_of<ScopeUsage>(R"({"consumer":"c","declaration":"d","kind":"runtime","x":1})"),
              "unknown field `x`, expected one of `consumer`, `declaration`, `kind`, `through`, `enum_member`");
    EXPECT_EQ(message_of<ScopeVisibility>(R"(["r","d","global"])"),
              "invalid length 3, expected struct ScopeVisibility with 4 elements");
    EXPECT_EQ(message_of<ScopeInaccessible>(R"({"resource":"r","declaration":"d"})"), "missing field `reason`");
    EXPECT_EQ(message_of<ScopeInaccessible>("null"), "invalid type: null, expected struct ScopeInaccessible");

    // Only prefixes are compared for some cases, because the full list of diagnostic codes is
    // long.
    const std::pair<std::string_view, std::string_view> diagnostics[] = {
        {R"({"code":"S025","message":"m","severity":"error"})", "unknown variant `S025`, expected one of `S001`,"},
        {R"({"code":"s001","message":"m","severity":"error"})", "unknown variant `s001`, expected one of `S001`,"},
        {R"({"code":"S001","message":"m","severity":"fatal"})", "unknown variant `fatal`, expected `error` or `warning`"},
        {R"({"code":"S001","message":"m","severity":"error","line":-1})", "invalid value: integer `-1`, expected u64"},
        {R"({"code":"S001","message":"m","severity":"error","column":1.5})",
         "invalid type: floating point `1.5`, expected u64"},
        {R"(["S001","m","error"])", "invalid length 3, expected struct ScopeDiagnostic with 8 elements"},
    };
    for (auto [text, error] : diagnostics) EXPECT_EQ(message_of<ScopeDiagnostic>(text).substr(0, error.size()), error) << text;

    EXPECT_EQ(message_of<ScopeCompleteness>(R"({"discovery":true,"static_visibility":true,"runtime_usage":true,)"
                                            R"("relationships":true,"promotion_impact":true})"),
              "missing field `placement`");
    EXPECT_EQ(message_of<ScopeIndexFacts>(R"({"schema_version":2,"ownership_roots":null})"),
              "invalid type: null, expected a sequence");
    EXPECT_EQ(message_of<ScopeIndexFacts>(R"({"schema_version":null})"), "invalid type: null, expected u32");
    EXPECT_EQ(message_of<ScopeIndexFacts>(R"({"schema_version":2,"complete":null})"), "invalid type: null, expected a boolean");
    EXPECT_EQ(message_of<ScopeIndexFacts>(R"({"schema_version":2,"completeness":null})"),
              "invalid type: null, expected struct ScopeCompleteness");
    EXPECT_EQ(message_of<ScopeIndexFacts>(""), "EOF while parsing a value");
    // Keys are case-sensitive, so "Resources" is unknown.
    EXPECT_EQ(message_of<ScopeIndexFacts>(R"({"schema_version":2,"Resources":[]})"),
              "unknown field `Resources`, expected one of `schema_version`, `ownership_roots`, `resources`, "
              "`declarations`, `usages`, `grants`, `visibility`, `inaccessible`, `diagnostics`, `complete`, `completeness`");
}

TEST(ScopeDeclarationRead, ObjectForm) {
    const ScopeDeclaration d = read_ok<ScopeDeclaration>(kDeclaration);
    EXPECT_EQ(d.kind, ScopeDeclarationKind::Macro);
    EXPECT_EQ(d.scope, ScopeDeclarationScope::Local);
    // Absent optional fields read as empty, and an empty metadata object reads as the default
    // metadata.
    EXPECT_FALSE(d.owner || d.role || d.visibility || d.role_root || d.bucket_path || d.owning_path);
    EXPECT_EQ(d.metadata, ScopeDeclarationMetadata{});

    std::string with_nulls = kDeclaration;
    // Inserting at position 1 puts the keys right after the opening brace; explicit nulls read the
    // same as absent keys.
    with_nulls.insert(1, R"("owner":null,"role":null,"visibility":null,"role_root":null,"bucket_path":null,"owning_path":null,)");
    EXPECT_EQ(read_ok<ScopeDeclaration>(with_nulls), d);
    std::string empty_texts = kDeclaration;
    // An empty string stays present and is distinct from null.
    empty_texts.insert(1, R"("owner":"","role":"",)");
    EXPECT_EQ(read_ok<ScopeDeclaration>(empty_texts).owner, std::optional<std::string>(""));

    // The kind is not compared with the metadata parts that are present.
    std::string constant_only = kDeclaration;
    // 13 is the length of "metadata":{}, so exactly that key and value are replaced.
    constant_only.replace(constant_only.find(R"("metadata":{})"), 13,
                          R"("metadata":{"constant":{"logical_type":"INT","nullable":false}})");
    EXPECT_TRUE(read_ok<ScopeDeclaration>(constant_only).metadata.constant.has_value());

    const std::pair<std::string, std::string_view> errors[] = {
        {std::string(R"({"identity":"id"})"), "missing field `kind`"},
        {std::string(R"({"name":"n"})"), "missing field `identity`"},
        {std::string(kDeclaration).replace(kDeclaration.find(R"(,"metadata":{})"), 14, ""), "missing field `metadata`"},
        {std::string(kDeclaration).replace(kDeclaration.find(R"("metadata":{})"), 13, R"("metadata":null)"),
         "invalid type: null, expected struct ScopeDeclarationMetadata"},
        {std::string(R"({"owner":null,"owner":"x"})"), "duplicate field `owner`"},
        {std::string(R"({"identity":"i","kind":"Macro"})"), "unknown variant `Macro`, expected one of `macro`, `enum`, `constant`"},
        {std::string(R"({"identity":"i","kind":"enum","scope":"public"})"),
         "unknown variant `public`, expected one of `global`, `inherited`, `local`, `private`"},
        {std::string(R"({"identity":"i","kind":"enum","scope":null})"), "expected value"},
        {std::string(R"({"line":-1})"), "invalid value: integer `-1`, expected u64"},
    };
    for (const auto& [text, error] : errors) EXPECT_EQ(message_of<ScopeDeclaration>(text), error) << text;
}

TEST(ScopeDeclarationRead, ArrayLengths) {
    const ScopeDeclaration d = read_ok<ScopeDeclaration>(declaration_array(15));
    EXPECT_EQ(d.kind, ScopeDeclarationKind::Enum);
    EXPECT_EQ(d.line, 3u);
    EXPECT_EQ(d.role, std::optional<std::string>("enums"));
    EXPECT_FALSE(d.visibility.has_value());
    EXPECT_EQ(d.bucket_path, std::optional<std::string>("b"));
    EXPECT_EQ(d.ownership_root, "root");

    // Each pair is the array length and the length named in the error. For 9 elements, indices 9
    // to 11 take defaults, and index 12 is the first required element missing, so the message says
    // 12. Lengths 8 through 12 all name 12 this way.
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 0},   {7, 7},   {8, 12},  {9, 12},
                                                         {12, 12}, {13, 13}, {14, 14}};
    for (auto [length, position] : cases)
        EXPECT_EQ(message_of<ScopeDeclaration>(declaration_array(length)),
                  "invalid length " + std::to_string(position) + ", expected struct ScopeDeclaration with 15 elements")
            << length;
    // Inserting before the final ']' adds a sixteenth element.
    EXPECT_EQ(message_of<ScopeDeclaration>(declaration_array(15).insert(declaration_array(15).size() - 1, ",1")),
              "trailing characters");
    // A comma with no element after it is its own error.
    EXPECT_EQ(message_of<ScopeDeclaration>(declaration_array(15).insert(declaration_array(15).size() - 1, ",")),
              "trailing comma");
}

TEST(ScopeDeclarationMetadataRead, Parts) {
    // All three metadata parts are optional, so a shorter array, an empty array or explicit nulls
    // all give the default.
    for (std::string_view text : {"{}", "[]", R"({"macro":null,"enum":null,"constant":null})", "[null]", "[null,null,null]"})
        EXPECT_EQ(read_ok<ScopeDeclarationMetadata>(text), ScopeDeclarationMetadata{}) << text;
    const ScopeDeclarationMetadata all = read_ok<ScopeDeclarationMetadata>(
        R"({"macro":{"parameters":["a"],"dependencies":[],"source_digest":"d"},)"
        R"("enum":[[{"name":"A"},["B"]],"TEXT"],"constant":["INT",null,null,false,null]})");
    ASSERT_TRUE(all.macro && all.enum_ && all.constant);
    EXPECT_EQ(all.macro->parameters, std::vector<std::string>{"a"});
    ASSERT_EQ(all.enum_->members.size(), 2u);
    EXPECT_EQ(all.enum_->members[1].name, "B");
    EXPECT_EQ(all.constant->logical_type, "INT");
    EXPECT_FALSE(all.constant->item_count.has_value());
    // A fourth element after the three parts is trailing input, not a length error.
    EXPECT_EQ(message_of<ScopeDeclarationMetadata>("[null,null,null,null]"), "trailing characters");
    // The misspelled literal "nul" fails in the tokenizer before any type check.
    EXPECT_EQ(message_of<ScopeDeclarationMetadata>(R"({"macro":nul})"), "expected ident");
    EXPECT_EQ(message_of<ScopeDeclarationMetadata>(R"({"macro":5})"), "invalid type: integer `5`, expected struct ScopeMacroMetadata");

    // Unlike the metadata parts, the constant array must have all five elements, even though the
    // fifth may be null.
    EXPECT_EQ(message_of<ScopeConstantMetadata>(R"(["INT",null,null,false])"),
              "invalid length 4, expected struct ScopeConstantMetadata with 5 elements");
    EXPECT_EQ(message_of<ScopeConstantMetadata>(R"({"collection_kind":"list"})"), "missing field `logical_type`");
    EXPECT_EQ(read_ok<ScopeConstantMetadata>(R"({"logical_type":"INT","item_count":18446744073709551615,"nullable":true})")
                  .item_count,
              std::optional<std::uint64_t>(18446744073709551615ull));
    // 1e3 reads as the float 1000.0, so it is rejected even though its value is integral.
    EXPECT_EQ(message_of<ScopeConstantMetadata>(R"({"item_count":1e3})"), "invalid type: floating point `1000.0`, expected u64");
    EXPECT_EQ(message_of<ScopeEnumMember>(R"({"name":"A","value":1})"), "unknown field `value`, expected `name`");
    // With a one-field record, the message uses the singular "element".
    EXPECT_EQ(message_of<ScopeEnumMember>("[]"), "invalid length 0, expected struct ScopeEnumMember with 1 element");
    EXPECT_EQ(message_of<ScopeEnumMetadata>(R"({"x":1})"), "unknown field `x`, expected `members` or `scalar_type`");
    EXPECT_EQ(message_of<ScopeEnumMetadata>(R"({"members":null,"scalar_type":"T"})"), "invalid type: null, expected a sequence");
    EXPECT_TRUE(read_ok<ScopeEnumMetadata>(R"({"members":[],"scalar_type":"T"})").members.empty());
    // The first array element is the parameter list, so a string there is an invalid type.
    EXPECT_EQ(message_of<ScopeMacroMetadata>(R"(["a"])"), "invalid type: string \"a\", expected a sequence");
    EXPECT_EQ(message_of<ScopeMacroMetadata>(R"([[],[]])"), "invalid length 2, expected struct ScopeMacroMetadata with 3 elements");
}

}  // namespace
}  // namespace vesk::facts
