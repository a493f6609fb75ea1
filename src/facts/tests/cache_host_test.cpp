#include <gtest/gtest.h>

#include <string>

#include "policy/canonical_json.hpp"
#include "src/facts/cache_records_json.hpp"
#include "src/facts/host_messages_json.hpp"
#include "src/facts/tests/support.hpp"

namespace vesk::facts {
namespace {

using testing::error_of;
using testing::message_of;
using testing::read_ok;

std::string text_of(const policy::PolicyResult<std::string>& r) {
    EXPECT_TRUE(r.ok());
    return r.ok() ? r.value() : std::string();
}

const std::string kKey = "f00dfeed00000000000000000000000000000000000000000000000000000000";

TEST(CacheEnvelopeRead, FormsAndErrors) {
    auto a = parse_cache_envelope(R"([1,")" + kKey + R"(",[]])");
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(a->schema, 1u);
    EXPECT_EQ(a->identity, kKey);
    EXPECT_TRUE(a->value.empty());

    auto o = parse_cache_envelope(
        R"({"value":[["c","p",1,2,"m","r"],{"code":"c","path":"p","line":1,"column":2,"message":"m","remediation":"r"}],)"
        R"("schema":2,"identity":"k"})"
        "\n");
    ASSERT_TRUE(o.ok()) << o.error();
    EXPECT_EQ(o->schema, 2u);  // read; whether it may be used is the cache's judgement
    ASSERT_EQ(o->value.size(), 2u);
    EXPECT_EQ(o->value[0], o->value[1]);

    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"schema":1,"identity":"k","value":[],"extra":1})",
         "unknown field `extra`, expected one of `schema`, `identity`, `value`"},
        {R"({"schema":1,"identity":"k"})", "missing field `value`"},
        {R"({"value":[]})", "missing field `schema`"},
        {R"({"schema":-1,"identity":"k","value":[]})", "invalid value: integer `-1`, expected u32"},
        {R"({"schema":4294967296,"identity":"k","value":[]})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"schema":1,"schema":1})", "duplicate field `schema`"},
        {R"([1,"k"])", "invalid length 2, expected struct CacheEnvelope with 3 elements"},
        {R"([1,"k",[],4])", "trailing characters"},
        {R"({"schema":1,"identity":"k","value":[]} {})", "trailing characters"},
        {R"({"schema":1,"identity":5,"value":[]})", "invalid type: integer `5`, expected a string"},
        {R"({"schema":1,"identity":"k","value":{}})", "invalid type: map, expected a sequence"},
        {R"({"schema":1,"identity":"k","value":[["c","p",1,2,"m"]]})",
         "invalid length 5, expected struct Fault with 6 elements"},
        {"true", "invalid type: boolean `true`, expected struct CacheEnvelope"},
        {"", "EOF while parsing a value"},
    };
    for (auto [text, error] : cases) {
        auto r = parse_cache_envelope(text);
        ASSERT_FALSE(r.ok()) << text;
        EXPECT_EQ(testing::without_position(r.error()), error) << text;
        EXPECT_NE(r.error().find(" at line "), std::string::npos) << text;
    }
}

// Files in the written form are read by a shortcut; every text, in that form or near
// it, must read as the general reader reads it: the same envelope or the same error,
// and, appended to a list that holds faults already, the same faults under the same
// key and schema, or nothing (the list left untouched).
TEST(CacheEnvelopeRead, WrittenFormReadsAsTheGeneralReaderReadsIt) {
    const auto agree = [](std::string_view text) {
        auto fast = parse_cache_envelope(text);
        auto general = json::parse<CacheEnvelope>(text);
        ASSERT_EQ(fast.ok(), general.ok()) << text;
        if (fast.ok()) EXPECT_EQ(*fast, *general) << text;
        else EXPECT_EQ(fast.error(), general.error()) << text;
        const Fault held{"QVRTS000", "models/held.sql", 1, 1, "held", "r"};
        for (const std::string& identity : {kKey, std::string("k"), std::string("k\n\\"), std::string("other")}) {
            std::vector<Fault> faults{held};
            const bool hit = append_envelope_faults(text, identity, faults);
            const bool expected = general.ok() && general->schema == kCacheEnvelopeSchema && general->identity == identity;
            EXPECT_EQ(hit, expected) << text << " under " << identity;
            std::vector<Fault> want{held};
            if (expected) want.insert(want.end(), general->value.begin(), general->value.end());
            EXPECT_EQ(faults, want) << text << " under " << identity;
        }
    };
    const std::string head = R"({"identity":")" + kKey + R"(","schema":1,"value":[)";
    const auto fault = [](std::string_view column, std::string_view line, std::string_view message) {
        return R"({"code":"QVRTS201","column":)" + std::string(column) + R"(,"line":)" + std::string(line) +
               R"(,"message":")" + std::string(message) + R"(","path":"models/a.sql","remediation":"r"})";
    };
    const std::string plain = fault("7", "3", "m");
    const std::string cases[] = {
        head + "]}",
        head + plain + "]}",
        head + plain + "," + fault("0", "12", R"(say \"x\" \\ \b\f\n\r\t)") + "]}",
        // Escapes the writer does not make, bytes above ASCII, raw control bytes.
        head + fault("1", "1", R"(\/ \u0041 \u00e9 \ud83d\ude00)") + "]}",
        head + fault("1", "1", "caf\\u00e9 caf\xc3\xa9 \x7f") + "]}",
        head + fault("1", "1", "bad \xff byte") + "]}",
        head + fault("1", "1", "tab\there") + "]}",
        head + fault("1", "1", R"(\x)") + "]}",
        // Numbers at and past the shortcut's digits, and forms it leaves alone.
        head + fault("999999999999999999", "1", "m") + "]}",
        head + fault("9999999999999999999", "18446744073709551615", "m") + "]}",
        head + fault("18446744073709551616", "1", "m") + "]}",
        head + fault("01", "1", "m") + "]}",
        head + fault("1.0", "1", "m") + "]}",
        head + fault("-1", "1", "m") + "]}",
        head + fault("1e2", "1", "m") + "]}",
        R"({"identity":"k","schema":999999999,"value":[]})",
        R"({"identity":"k","schema":4294967295,"value":[]})",
        R"({"identity":"k","schema":4294967296,"value":[]})",
        // Another schema or key before faults that read, or that do not.
        R"({"identity":"k","schema":2,"value":[]})",
        R"({"identity":"k","schema":2,"value":[)" + plain + "]}",
        R"({"identity":"other","schema":1,"value":[)" + plain + "]}",
        R"({"identity":"other","schema":1,"value":[)" + plain + ",]}",
        R"({"identity":"other","schema":1,"value":[)" + plain + R"(],"identity":"k"})",
        R"({"identity":"k","schema":1,"value":[)" + plain + R"(],"identity":"other"})",
        // A key with escapes, as written and otherwise.
        R"({"identity":"k\n\\","schema":1,"value":[)" + plain + "]}",
        R"({"identity":"k\u000a\\","schema":1,"value":[)" + plain + "]}",
        R"({"identity":"k\n\\","schema":1,"value":[)" + plain + "]} ",
        // White space, other key orders, more or fewer members, what follows the end.
        head + plain + "]}\n",
        head + plain + "]} ",
        head + plain + "]}x",
        head + " " + plain + "]}",
        head + plain + ",]}",
        R"({"schema":1,"identity":"k","value":[]})",
        head + R"({"code":"c","column":1,"line":1,"message":"m","path":"p","remediation":"r","extra":1}]})",
        head + R"(["c","p",1,2,"m","r"]]})",
    };
    for (const std::string& text : cases) agree(text);
    // Every cut of a written text.
    const std::string whole = head + plain + "," + fault("0", "12", R"(a \"b\" \\n)") + "]}";
    for (std::size_t size = 0; size <= whole.size(); ++size) agree(std::string_view(whole).substr(0, size));
}

TEST(CacheEnvelopeWrite, CanonicalText) {
    CacheEnvelope e;
    e.identity = kKey;
    EXPECT_EQ(text_of(cache_envelope_text(e)), R"({"identity":")" + kKey + R"(","schema":1,"value":[]})");
    e.value = {Fault{"QVRTS201", "models/orders.sql", 3, 7, "say \"x\"", "caf\xc3\xa9"}};
    const std::string text = text_of(cache_envelope_text(e));
    EXPECT_EQ(text, R"({"identity":")" + kKey +
                        R"(","schema":1,"value":[{"code":"QVRTS201","column":7,"line":3,"message":"say \"x\"",)"
                        "\"path\":\"models/orders.sql\",\"remediation\":\"caf\xc3\xa9\"}]}");
    // The declared-order value before canonicalisation.
    EXPECT_EQ(json::to_string(cache_envelope_to_value(e)).substr(0, 20), R"({"schema":1,"identit)");
    // What is written reads back as the same envelope.
    auto back = parse_cache_envelope(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, e);
}

TEST(CacheIdentity, ValuesOfTheIdentityDocument) {
    auto model = json::parse<Model>(
        R"({"name":"orders","relative_path":"models/orders.sql","config":{"b":{"z":1,"a":2},"a":[3,1]},)"
        R"("columns":[{"data_type":"INT","name":"id"}],"targeting_test_count":1})");
    ASSERT_TRUE(model.ok());
    AnalysisBatchRequest batch;
    batch.schema_version = 1;
    batch.identity = RuntimeIdentity{"velmoric-vesk", "velmoric-vesk-model-v1", "0.75.1", "rules", "model-local"};
    batch.inputs.push_back(AnalysisInput{"models/orders.sql", "compiled-model-v1", &*model});

    EXPECT_EQ(json::to_string(runtime_identity_to_value(batch.identity)),
              R"({"producer":"velmoric-vesk","fact_schema":"velmoric-vesk-model-v1","runtime":"0.75.1",)"
              R"("rule_pack":"rules","configuration":"model-local"})");
    const std::string facts = json::to_string(model_to_value(*model));
    EXPECT_EQ(json::to_string(analysis_input_to_value(batch.inputs[0])),
              R"({"path":"models/orders.sql","fingerprint":"compiled-model-v1","facts":)" + facts + "}");
    EXPECT_EQ(json::to_string(analysis_batch_to_value(batch)),
              R"({"schema_version":1,"required_capabilities":[],"identity":)" +
                  json::to_string(runtime_identity_to_value(batch.identity)) + R"(,"inputs":[)" +
                  json::to_string(analysis_input_to_value(batch.inputs[0])) + "]}");
    // The canonical text that the cache key hashes sorts keys at every depth, inside
    // the model's facts and free-form values too; list order stays.
    EXPECT_EQ(text_of(policy::canonical_json(analysis_batch_to_value(batch))),
              R"({"identity":{"configuration":"model-local","fact_schema":"velmoric-vesk-model-v1","producer":"velmoric-vesk",)"
              R"("rule_pack":"rules","runtime":"0.75.1"},"inputs":[{"facts":{"authored_sql":"",)"
              R"("columns":[{"audit_count":0,"name":"id","nullable":null,"type":"INT"}],"config":{"a":[3,1],"b":{"a":2,"z":1}},)"
              R"("constant_declarations":[],"declared_audit_count":0,"enum_columns":[],"enum_declarations":[],)"
              R"("name":"orders","query_sql":"","references":[],"relative_path":"models/orders.sql","targeting_test_count":1},)"
              R"("fingerprint":"compiled-model-v1","path":"models/orders.sql"}],"required_capabilities":[],"schema_version":1})");
}

TEST(CustomHostRequestWrite, CanonicalLine) {
    json::Object payload;
    payload.push_back_unique("zeta", json::Value::f64(1.5));
    json::Array codes;
    codes.emplace_back("XQVRTA001");
    codes.emplace_back("XQVRTB002");
    payload.push_back_unique("selected_codes", json::Value(std::move(codes)));
    payload.push_back_unique("alpha", json::Value(nullptr));
    CustomHostRequest request{1, "1.2", json::Value(std::move(payload))};
    EXPECT_EQ(json::to_string(custom_host_request_to_value(request)).substr(0, 32), R"({"protocol":1,"runtime_version":)");
    EXPECT_EQ(text_of(custom_host_request_text(request)),
              R"({"payload":{"alpha":null,"selected_codes":["XQVRTA001","XQVRTB002"],"zeta":1.5},"protocol":1,"runtime_version":"1.2"})");

    json::Object only;
    json::Array two;
    two.emplace_back("XQVRTA001");
    two.emplace_back("XQVRTB002");
    only.push_back_unique("selected_codes", json::Value(std::move(two)));
    EXPECT_EQ(text_of(custom_host_request_text(CustomHostRequest{1, "1.2", json::Value(std::move(only))})),
              R"({"payload":{"selected_codes":["XQVRTA001","XQVRTB002"]},"protocol":1,"runtime_version":"1.2"})");
}

TEST(CustomHostResponseRead, FormsAndErrors) {
    auto r = parse_custom_host_response(R"({"protocol":1,"runtime_version":"1.2","payload":[],"messages":[]})" "\n");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_FALSE(r->error.has_value());
    ASSERT_TRUE(r->payload.has_value());
    EXPECT_EQ(*r->payload, json::Value::array());

    auto neither = parse_custom_host_response(R"({"protocol":1,"runtime_version":"1.2","error":null,"payload":null,"messages":["a"]})");
    ASSERT_TRUE(neither.ok());
    EXPECT_FALSE(neither->error.has_value());
    EXPECT_FALSE(neither->payload.has_value());
    EXPECT_EQ(neither->messages, std::vector<std::string>{"a"});

    // The payload is held as parsed: a repeated key keeps its last value in its first place.
    auto dup = parse_custom_host_response(
        R"([1,"v",null,[{"code":"A","path":"p","code":"B"}],[]])");
    ASSERT_TRUE(dup.ok()) << dup.error();
    EXPECT_EQ(json::to_string(*dup->payload), R"([{"code":"B","path":"p"}])");
    auto err = parse_custom_host_response(R"([1,"v","boom",null,[]])");
    ASSERT_TRUE(err.ok());
    EXPECT_EQ(err->error, std::optional<std::string>("boom"));

    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"protocol":1,"runtime_version":"1.2","payload":[]})", "missing field `messages`"},
        {R"({"runtime_version":"1.2","payload":[]})", "missing field `protocol`"},
        {R"([1,"v",null,null])", "invalid length 4, expected struct RawCustomHostResponse with 5 elements"},
        {R"([1,"v",null,null,[],1])", "trailing characters"},
        {R"({"protocol":1,"warnings":[]})",
         "unknown field `warnings`, expected one of `protocol`, `runtime_version`, `error`, `payload`, `messages`"},
        {R"({"protocol":1,"runtime_version":"v","messages":[]} {})", "trailing characters"},
        {R"({"protocol":1,"runtime_version":"v","messages":[1]})", "invalid type: integer `1`, expected a string"},
        {R"({"protocol":1,"runtime_version":"v","error":5,"messages":[]})", "invalid type: integer `5`, expected a string"},
        {R"({"protocol":-1})", "invalid value: integer `-1`, expected u32"},
        {R"({"payload":null,"payload":[]})", "duplicate field `payload`"},
        {"[]x", "invalid length 0, expected struct RawCustomHostResponse with 5 elements"},
        {"\"ok\"", "invalid type: string \"ok\", expected struct RawCustomHostResponse"},
        {"", "EOF while parsing a value"},
    };
    for (auto [text, error] : cases) {
        auto bad = parse_custom_host_response(text);
        ASSERT_FALSE(bad.ok()) << text;
        EXPECT_EQ(testing::without_position(bad.error()), error) << text;
    }
    EXPECT_EQ(*match_custom_host_response_field("messages"), 4u);
    EXPECT_FALSE(match_custom_host_response_field("Messages").ok());
}

}  // namespace
}  // namespace vesk::facts
