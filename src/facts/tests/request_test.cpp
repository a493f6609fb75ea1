/*
 * Checks how evaluate and resolve-rules requests are read from JSON text. An evaluate request
 * takes an object or an array of up to twelve elements, and any key left out takes the value that
 * make_default_evaluate_request gives. A resolve-rules request needs all three of its keys. Cases
 * checked with error_of expect the message followed by " at line L column C", and cases checked
 * with message_of expect the message alone. Further tests fix which error wins when a text holds
 * several, where the scope index's schema-version check reports, how nesting depth is counted, and
 * that `config` is read by the configuration reader.
 */
#include <gtest/gtest.h>

#include <string>

#include "src/facts/request_json.hpp"
#include "src/facts/tests/support.hpp"

namespace vesk::facts {
namespace {

using testing::error_of;
using testing::message_of;
using testing::read_ok;

// The unknown-field list for EvaluateRequest, in the same order as the twelve array elements used
// by ArrayOfTwelveFillsEveryFieldInOrder.
const std::string kRequestKeys =
    "one of `version`, `project_dir`, `config`, `models`, `sql_tests`, `sql_scenarios`, `public_enums`, "
    "`public_constants`, `scope_index`, `custom_rules`, `custom_host`, `project_fingerprint`";

// The eleven ScopeIndexFacts keys, matching the "with 11 elements" length in the array-form
// errors.
const std::string kScopeIndexKeys =
    "one of `schema_version`, `ownership_roots`, `resources`, `declarations`, `usages`, `grants`, `visibility`, "
    "`inaccessible`, `diagnostics`, `complete`, `completeness`";

// A complete scope index object with the given schema version text.
std::string scope_index(std::string_view version) {
    // version is spliced in unquoted, so the caller passes a number literal such as "2". Every
    // list is empty, and completeness holds six falses, so with "2" the result equals a default
    // ScopeIndexFacts.
    return std::string(R"({"schema_version":)") + std::string(version) +
           R"(,"ownership_roots":[],"resources":[],"declarations":[],"usages":[],"grants":[],"visibility":[],)"
           R"("inaccessible":[],"diagnostics":[],"complete":false,"completeness":[false,false,false,false,false,false]})";
}

TEST(EvaluateRequestDefault, FillsEveryField) {
    const EvaluateRequest d = make_default_evaluate_request();
    EXPECT_EQ(d.version, 1u);
    EXPECT_EQ(d.project_dir, ".");
    EXPECT_EQ(d.config, config::make_default_vesk_config());
    EXPECT_TRUE(d.models.empty());
    EXPECT_TRUE(d.sql_tests.empty());
    EXPECT_TRUE(d.sql_scenarios.empty());
    EXPECT_TRUE(d.public_enums.empty());
    EXPECT_TRUE(d.public_constants.empty());
    EXPECT_EQ(d.scope_index.schema_version, 2u);
    // The default scope index is a default-constructed ScopeIndexFacts, whose schema_version is 2.
    EXPECT_EQ(d.scope_index, (ScopeIndexFacts{}));
    EXPECT_FALSE(d.scope_index.complete);
    EXPECT_EQ(d.scope_index.completeness, (ScopeCompleteness{}));
    EXPECT_TRUE(d.custom_rules.empty());
    EXPECT_FALSE(d.custom_host.has_value());
    EXPECT_FALSE(d.project_fingerprint.has_value());
}

TEST(EvaluateRequestRead, EmptyObjectAndEmptyArrayGiveTheDefault) {
    const EvaluateRequest d = make_default_evaluate_request();
    // White space around an empty object or array is skipped, and each of the four texts gives the
    // default request.
    for (std::string_view text : {"{}", "[]", " \n{ }\t", "[\r\n]"}) EXPECT_EQ(read_ok<EvaluateRequest>(text), d) << text;
}

TEST(EvaluateRequestRead, LeftOutKeysTakeTheDefaultRequestsValues) {
    EvaluateRequest r = read_ok<EvaluateRequest>(R"({"version":2})");
    EXPECT_EQ(r.version, 2u);
    // Setting version back to 1 and comparing the whole request shows version is the only field
    // the text changed.
    r.version = 1;
    EXPECT_EQ(r, make_default_evaluate_request());

    // In the array form a single element fills only version; every later field keeps the default.
    r = read_ok<EvaluateRequest>("[2]");
    EXPECT_EQ(r.version, 2u);
    EXPECT_EQ(r.project_dir, ".");
    EXPECT_EQ(r.scope_index.schema_version, 2u);

    r = read_ok<EvaluateRequest>(R"({"project_dir":"/srv/p","config":{}})");
    EXPECT_EQ(r.project_dir, "/srv/p");
    EXPECT_EQ(r.version, 1u);
    // A given but empty config object still yields the default configuration.
    EXPECT_EQ(r.config, config::make_default_vesk_config());
}

TEST(EvaluateRequestRead, NullAndAbsentOptionals) {
    // The third text is the full twelve-element array whose last two elements, custom_host and
    // project_fingerprint, are null.
    for (const std::string& text : {std::string(R"({"custom_host":null,"project_fingerprint":null})"), std::string("{}"),
                                    "[1,\".\",{},[],[],[],[],[]," + scope_index("2") + ",[],null,null]"}) {
        const EvaluateRequest r = read_ok<EvaluateRequest>(text);
        EXPECT_FALSE(r.custom_host.has_value()) << text;
        EXPECT_FALSE(r.project_fingerprint.has_value()) << text;
    }
    // The empty text is a fingerprint, not none.
    const EvaluateRequest r = read_ok<EvaluateRequest>(R"({"project_fingerprint":""})");
    ASSERT_TRUE(r.project_fingerprint.has_value());
    EXPECT_EQ(*r.project_fingerprint, "");
}

TEST(EvaluateRequestRead, ArrayOfTwelveFillsEveryFieldInOrder) {
    // Elements follow kRequestKeys: version, project_dir, config, models, sql_tests,
    // sql_scenarios, public_enums, public_constants, scope_index, custom_rules, custom_host,
    // project_fingerprint.
    const std::string text =
        R"([7,"proj",{},[{"name":"m"}],[],[{"source_path":"s","ownership_root":"o","name":"n","expected_model_names":[],)"
        R"("assertion_names":[],"assertion_target_model_names":[],"target_model_names":[]}],)"
        R"([{"name":"e"}],[{"name":"c"}],)" +
        scope_index("2") +
        R"(,[{"code":"XQVRTA001","family":"f","slug":"s","message":"m","remediation":"r","implementation_fingerprint":"i"}],)"
        R"({"program":"host","arguments":["-v"],"timeout_millis":500,"runtime_version":"1.2","payload":{}},"fp"])";
    const EvaluateRequest r = read_ok<EvaluateRequest>(text);
    EXPECT_EQ(r.version, 7u);
    EXPECT_EQ(r.project_dir, "proj");
    ASSERT_EQ(r.models.size(), 1u);
    EXPECT_EQ(r.models[0].name, "m");
    EXPECT_TRUE(r.sql_tests.empty());
    ASSERT_EQ(r.sql_scenarios.size(), 1u);
    EXPECT_EQ(r.sql_scenarios[0].source_path, "s");
    ASSERT_EQ(r.public_enums.size(), 1u);
    EXPECT_EQ(r.public_enums[0].name, "e");
    ASSERT_EQ(r.public_constants.size(), 1u);
    EXPECT_EQ(r.public_constants[0].name, "c");
    ASSERT_EQ(r.custom_rules.size(), 1u);
    EXPECT_EQ(r.custom_rules[0].code, "XQVRTA001");
    ASSERT_TRUE(r.custom_host.has_value());
    EXPECT_EQ(r.custom_host->program, "host");
    EXPECT_EQ(r.custom_host->timeout_millis, 500u);
    EXPECT_EQ(r.project_fingerprint, std::optional<std::string>("fp"));

    // A thirteenth element fails.
    const std::string thirteen = text.substr(0, text.size() - 1) + ",null]";
    // Replacing the final "]" with ",null]" adds a thirteenth element.
    EXPECT_EQ(message_of<EvaluateRequest>(thirteen), "trailing characters");
}

TEST(EvaluateRequestRead, ShapeAndTypeErrors) {
    // Positions name the last byte read. For example, in {"version":-1} the "1" is column 13, and
    // the ten-digit 4294967296 that starts at column 12 ends at column 21. The empty text reports
    // column 0.
    const testing::ErrorCase cases[] = {
        {R"({"Version":1})", "unknown field `Version`, expected " /* list */},
        {R"({"models":[],"models":[]})", "duplicate field `models` at line 1 column 21"},
        {R"({"custom_host":null,"custom_host":null})", "duplicate field `custom_host` at line 1 column 33"},
        {R"({"config":null})", "invalid type: null, expected struct VeskConfig at line 1 column 14"},
        {R"({"version":null})", "invalid type: null, expected u32 at line 1 column 15"},
        {R"({"project_dir":null})", "invalid type: null, expected a string at line 1 column 19"},
        {R"({"models":null})", "invalid type: null, expected a sequence at line 1 column 14"},
        {R"({"scope_index":null})", "invalid type: null, expected struct ScopeIndexFacts at line 1 column 19"},
        {R"({"models":{}})", "invalid type: map, expected a sequence at line 1 column 11"},
        {R"({"scope_index":true})", "invalid type: boolean `true`, expected struct ScopeIndexFacts at line 1 column 19"},
        {R"({"custom_host":5})", "invalid type: integer `5`, expected struct CustomHostSpec at line 1 column 16"},
        {R"({"custom_host":nulx})", "expected ident at line 1 column 19"},
        {R"({"version":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 13"},
        {R"({"version":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
        {R"({"version":1.0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 14"},
        {"null", "invalid type: null, expected struct EvaluateRequest at line 1 column 4"},
        {R"("request")", "invalid type: string \"request\", expected struct EvaluateRequest at line 1 column 9"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"", "EOF while parsing a value at line 1 column 0"},
    };
    for (const auto& c : cases) {
        std::string expected(c.error);
        // Column 10 is the closing quote of "Version", so an unknown key fails once its name is
        // read.
        if (expected.starts_with("unknown field `Version`")) expected += kRequestKeys + " at line 1 column 10";
        EXPECT_EQ(error_of<EvaluateRequest>(c.text), expected) << c.text;
    }
    // White space after the request is accepted.
    read_ok<EvaluateRequest>("{} \r\n\t ");
}

TEST(EvaluateRequestRead, ListSyntax) {
    const testing::ErrorCase cases[] = {
        {R"({"models":[{},]})", "trailing comma at line 1 column 15"},
        {R"({"models":[{} {}]})", "expected `,` or `]` at line 1 column 15"},
        {R"({"models":[)", "EOF while parsing a list at line 1 column 11"},
        {R"({"models":[{},)", "EOF while parsing a value at line 1 column 14"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of<EvaluateRequest>(c.text), c.error) << c.text;
    // White space inside an empty list is accepted.
    EXPECT_TRUE(read_ok<EvaluateRequest>(R"({"models":[ ]})").models.empty());
}

TEST(EvaluateRequestRead, AThousandModelsInOrder) {
    std::string text = R"({"models":[)";
    for (int i = 0; i < 1000; ++i) {
        if (i) text += ',';
        text += R"({"name":"m)" + std::to_string(i) + R"("})";
    }
    text += "]}";
    const EvaluateRequest r = read_ok<EvaluateRequest>(text);
    // All thousand models are kept, in text order.
    ASSERT_EQ(r.models.size(), 1000u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(r.models[static_cast<std::size_t>(i)].name, "m" + std::to_string(i));
}

// Which failure wins when a text holds several.
TEST(EvaluateRequestRead, ErrorPrecedence) {
    const testing::ErrorCase cases[] = {
        // An unknown key fails at once: the broken list after it is never read.
        {R"({"bogus":1,"models":[})", "unknown field `bogus`"},
        // A repeated key fails before its (broken) value is read.
        {R"({"models":[],"models":[})", "duplicate field `models`"},
        // An element's error ends the read, whatever follows.
        {R"({"models":[{"nme":1}],"version":-1})", "unknown field `nme`"},
        // The scope index's schema version fails where it stands: keys after it are
        // never read, so neither the unknown key nor the missing ones are reported.
        {R"({"scope_index":{"schema_version":3,"bogus":1}})",
         "unsupported scope metadata schema version 3; expected 2"},
        {R"({"scope_index":{"schema_version":3}})", "unsupported scope metadata schema version 3; expected 2"},
        // A key before it is read first, with its own errors.
        {R"({"scope_index":{"bogus":1,"schema_version":3}})", "unknown field `bogus`"},
        {R"({"scope_index":{"ownership_roots":[{"path":1}],"schema_version":3}})",
         "invalid type: integer `1`, expected a string"},
        // An unknown key is reported before any missing key.
        {R"({"scope_index":{"schema_version":2,"bogus":1}})", "unknown field `bogus`"},
        {R"({"scope_index":{"schema_version":2}})", "missing field `ownership_roots`"},
        {R"({"scope_index":{}})", "missing field `schema_version`"},
        // The schema version is tested while the request is read, before its version.
        {R"({"version":9,"scope_index":{"schema_version":3}})", "unsupported scope metadata schema version 3; expected 2"},
        {R"({"scope_index":{"schema_version":0}})", "unsupported scope metadata schema version 0; expected 2"},
        // A repeat of schema_version: 2 then 2 is a duplicate; 3 fails before the repeat.
        {R"({"scope_index":{"schema_version":2,"schema_version":2}})", "duplicate field `schema_version`"},
        {R"({"scope_index":{"schema_version":3,"schema_version":2}})",
         "unsupported scope metadata schema version 3; expected 2"},
        // Not a u32: the number reader's errors, not the schema message.
        {R"({"scope_index":{"schema_version":"2"}})", "invalid type: string \"2\", expected u32"},
        {R"({"scope_index":{"schema_version":2.5}})", "invalid type: floating point `2.5`, expected u32"},
        {R"({"scope_index":{"schema_version":-2}})", "invalid value: integer `-2`, expected u32"},
        {R"({"scope_index":{"schema_version":4294967298}})", "invalid value: integer `4294967298`, expected u32"},
        // Array form: the test comes right after the first element.
        {R"({"scope_index":[3]})", "unsupported scope metadata schema version 3; expected 2"},
        {R"({"scope_index":[3,"not a list"]})", "unsupported scope metadata schema version 3; expected 2"},
        {R"({"scope_index":[2]})", "invalid length 1, expected struct ScopeIndexFacts with 11 elements"},
        {R"({"scope_index":[]})", "invalid length 0, expected struct ScopeIndexFacts with 11 elements"},
    };
    // Unknown-field messages are cut at ", expected" so the cases need not repeat each key list;
    // every other message must match exactly.
    for (const auto& c : cases) {
        std::string message = message_of<EvaluateRequest>(c.text);
        if (message.starts_with("unknown field `bogus`")) message.erase(message.find(", expected"));
        if (message.starts_with("unknown field `nme`")) message.erase(message.find(", expected"));
        EXPECT_EQ(message, c.error) << c.text;
    }
}

TEST(EvaluateRequestRead, SchemaVersionErrorPosition) {
    // Just past the value and the white space after it...
    EXPECT_EQ(error_of<EvaluateRequest>("{\"scope_index\":{\"schema_version\":3 ,\"x\":1}}"),
              "unsupported scope metadata schema version 3; expected 2 at line 1 column 35");
    // ...past a closing bracket that follows directly...
    EXPECT_EQ(error_of<EvaluateRequest>("{\"scope_index\":{\"schema_version\":3\n}}"),
              "unsupported scope metadata schema version 3; expected 2 at line 2 column 1");
    // ...and in the array form past a following comma and the white space after it.
    EXPECT_EQ(error_of<EvaluateRequest>("{\"scope_index\":[3,  []]}"),
              "unsupported scope metadata schema version 3; expected 2 at line 1 column 20");
    // A key read before schema_version fails first, at column 23, the closing quote of "bogus".
    EXPECT_EQ(error_of<EvaluateRequest>(R"({"scope_index":{"bogus":1,"schema_version":3}})"),
              "unknown field `bogus`, expected " + kScopeIndexKeys + " at line 1 column 23");
}

TEST(EvaluateRequestRead, GivenScopeIndexIsReadWhole) {
    const EvaluateRequest r = read_ok<EvaluateRequest>(R"({"scope_index":)" + scope_index("2") + "}");
    // A full scope index with version 2 equals the default, and a twelfth array element is
    // trailing.
    EXPECT_EQ(r.scope_index, (ScopeIndexFacts{}));
    const std::string twelve = R"({"scope_index":[2,[],[],[],[],[],[],[],[],false,[false,false,false,false,false,false],1]})";
    EXPECT_EQ(message_of<EvaluateRequest>(twelve), "trailing characters");
}

TEST(ResolveRulesRequestRead, AllKeysRequired) {
    // The array [1,{},[]] fills version, config and custom_rules in order and must equal this
    // object form.
    const ResolveRulesRequest r = read_ok<ResolveRulesRequest>(R"({"version":1,"config":{},"custom_rules":[]})");
    EXPECT_EQ(r.version, 1u);
    EXPECT_EQ(r.config, config::make_default_vesk_config());
    EXPECT_TRUE(r.custom_rules.empty());
    EXPECT_EQ(read_ok<ResolveRulesRequest>(R"([1,{},[]])"), r);

    const testing::ErrorCase cases[] = {
        {R"({"version":1,"config":{}})", "missing field `custom_rules` at line 1 column 25"},
        {R"({"custom_rules":[]})", "missing field `version` at line 1 column 19"},
        {R"([1,{}])", "invalid length 2, expected struct ResolveRulesRequest with 3 elements at line 1 column 6"},
        {R"([])", "invalid length 0, expected struct ResolveRulesRequest with 3 elements at line 1 column 2"},
        {R"([1,{},[],1])", "trailing characters at line 1 column 10"},
        {R"({"version":1,"models":[]})",
         "unknown field `models`, expected one of `version`, `config`, `custom_rules` at line 1 column 21"},
        {"null", "invalid type: null, expected struct ResolveRulesRequest at line 1 column 4"},
        {R"({"version":1,"config":null,"custom_rules":[]})",
         "invalid type: null, expected struct VeskConfig at line 1 column 26"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of<ResolveRulesRequest>(c.text), c.error) << c.text;
}

}  // namespace
}  // namespace vesk::facts

namespace vesk::facts {
namespace {

// The request object, `models`, a model and its `config` take four of the 127 levels.
std::string nested_config(std::size_t arrays) {
    // Worked: 123 arrays bring the deepest level to 4 + 123 = 127, the limit, and 124 arrays reach
    // 128.
    return R"({"models":[{"config":{"deep":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}}]}";
}

TEST(EvaluateRequestRead, NestingLimitCountsEveryLevel) {
    const EvaluateRequest r = read_ok<EvaluateRequest>(nested_config(123));
    ASSERT_EQ(r.models.size(), 1u);
    EXPECT_TRUE(r.models[0].config.at("deep").is_array());
    // The prefix {"models":[{"config":{"deep": is 29 bytes, so the 124 brackets run from column 30
    // to column 153. The last of them crosses the limit.
    EXPECT_EQ(error_of<EvaluateRequest>(nested_config(124)), "recursion limit exceeded at line 1 column 153");
    // An object at the 128th level fails the same way.
    const std::string object = std::string(123, '[') + R"({"a":null})" + std::string(123, ']');
    EXPECT_EQ(message_of<EvaluateRequest>(R"({"models":[{"config":{"x":)" + object + "}}]}"), "recursion limit exceeded");
}

}  // namespace
}  // namespace vesk::facts

namespace vesk::facts {
namespace {

TEST(EvaluateRequestConfig, ReadByTheConfigurationReader) {
    // Absent: the default configuration, caching on.
    EXPECT_TRUE(read_ok<EvaluateRequest>("{}").config.cache.enabled);
    // Given: its own absent keys take their defaults; a given `cache` without `enabled` is off.
    const EvaluateRequest r = read_ok<EvaluateRequest>(
        R"({"config":{"select":["QVRT"],"cache":{},"thresholds":{"b":1,"a":2,"b":3}}})");
    // thresholds is a map like model config: the repeated "b" keeps its later value 3, and the
    // keys come out sorted.
    EXPECT_EQ(r.config.select, std::vector<std::string>{"QVRT"});
    EXPECT_FALSE(r.config.cache.enabled);
    EXPECT_EQ(r.config.thresholds, (std::map<std::string, std::uint32_t>{{"a", 2}, {"b", 3}}));
    EXPECT_EQ(r.config.layout, config::make_default_layout_config());
    // An empty array config also gives the default configuration.
    EXPECT_EQ(read_ok<EvaluateRequest>(R"({"config":[]})").config, config::make_default_vesk_config());

    // The configuration's errors pass up unchanged, with their position in the request.
    EXPECT_EQ(error_of<EvaluateRequest>(R"({"config":{"selekt":[]}})").substr(0, 48),
              "unknown field `selekt`, expected one of `select`");
    EXPECT_EQ(message_of<EvaluateRequest>(R"({"config":{"rule_exceptions":[["QVRTS201","a.sql"]]}})"),
              "invalid length 2, expected struct RuleException with 3 elements");
    // The thresholds error is raised while config is read, before the broken models list after it.
    EXPECT_EQ(message_of<EvaluateRequest>(R"({"config":{"thresholds":{"x":-1}},"models":[}})"),
              "invalid value: integer `-1`, expected u32");
    // The written configuration is the real writer's.
    std::string written;
    config::write_vesk_config(read_ok<EvaluateRequest>("[]").config, written);
    // Writing the default configuration read from a request gives the same text as
    // vesk_config_to_json of make_default_vesk_config.
    EXPECT_EQ(written, config::vesk_config_to_json(config::make_default_vesk_config()));

    // ResolveRulesRequest also reads config with the configuration reader, so its values and
    // errors match those of an evaluate request.
    const ResolveRulesRequest rr = read_ok<ResolveRulesRequest>(R"({"version":1,"config":{"ignore":["QVRTS"]},"custom_rules":[]})");
    EXPECT_EQ(rr.config.ignore, std::vector<std::string>{"QVRTS"});
    EXPECT_EQ(message_of<ResolveRulesRequest>(R"({"version":1,"config":{"cache":{"enabled":1}},"custom_rules":[]})"),
              "invalid type: integer `1`, expected a boolean");
}

}  // namespace
}  // namespace vesk::facts
