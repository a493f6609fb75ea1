/*
 * Reads the full_request.json fixture with parse_evaluate_request and checks that each part of the
 * EvaluateRequest arrives with its values. It also pins the exact text that two writers produce
 * from that request. project_facts_text joins the four project fact lists into one JSON array in a
 * fixed order, and ModelValueIsPinned prints the first model through model_to_value and
 * json::to_string. The pinned strings fail on any change in key order, escaping, number formatting
 * or the writing of absent values.
 */
#include <gtest/gtest.h>

#include <string>

#include "src/facts/facts.hpp"
#include "src/facts/tests/support.hpp"

namespace vesk::facts {
namespace {

using testing::fixture;

// Parses the fixture on each call; on failure it records the error and returns an empty request,
// so the test still runs to its own checks.
EvaluateRequest full_request() {
    auto r = parse_evaluate_request(fixture("full_request.json"));
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? std::move(r).value() : EvaluateRequest{};
}

// The project facts as the project fingerprint writes them, after its seed.
std::string project_facts_text(const EvaluateRequest& r) {
    // The order is enums, constants, SQL tests, then scenarios, separated by commas with no
    // spaces; reordering these calls changes the pinned text.
    std::string out = "[";
    write_declaration_list(r.public_enums, out);
    out += ',';
    write_declaration_list(r.public_constants, out);
    out += ',';
    write_sql_test_fact_list(r.sql_tests, out);
    out += ',';
    write_sql_scenario_fact_list(r.sql_scenarios, out);
    out += ']';
    return out;
}

TEST(FullRequest, EveryPartIsRead) {
    const EvaluateRequest r = full_request();
    EXPECT_EQ(r.project_dir, "/srv/warehouse");
    ASSERT_EQ(r.models.size(), 2u);
    const Model& m = r.models[0];
    EXPECT_EQ(m.config.size(), 3u);
    // The second reference names a package; the first has none and is written as null in the
    // pinned model text.
    EXPECT_EQ(m.references[1].ref_package, std::optional<std::string>("crm"));
    EXPECT_EQ(m.columns[0].type, "bigint");
    EXPECT_EQ(m.columns[0].nullable, std::optional<bool>(false));
    EXPECT_EQ(m.columns[1].type, "numeric(18,2)");
    EXPECT_EQ(m.enum_declarations[0].members[1].name, "CLOSED");
    // The constant's value reads as a 64-bit float, 1e6, which the pinned model text prints as
    // 1000000.0.
    EXPECT_EQ(m.constant_declarations[0].value, std::optional<json::Value>(json::Value::f64(1e6)));
    EXPECT_EQ(r.models[1].query_sql, "select 1\n");

    // The second test is the udf case with case_index 1, matching the fn_discount__rounds entry in
    // the pinned facts.
    ASSERT_EQ(r.sql_tests.size(), 2u);
    EXPECT_EQ(r.sql_tests[1].mode, SqlTestMode::Udf);
    EXPECT_EQ(r.sql_tests[1].case_index, std::optional<std::uint64_t>(1));
    EXPECT_EQ(r.sql_scenarios[1].description, std::optional<std::string>("Month end \"close\""));

    const ScopeIndexFacts& s = r.scope_index;
    EXPECT_EQ(s.resources[1].ownership_root_kind, std::optional<ScopeResourceKind>(ScopeResourceKind::Model));
    ASSERT_EQ(s.declarations.size(), 2u);
    EXPECT_EQ(s.declarations[0].role, std::optional<std::string>("_macros"));
    // The first declaration has no visibility, while its macro metadata is present.
    EXPECT_FALSE(s.declarations[0].visibility.has_value());
    EXPECT_EQ(s.declarations[0].metadata.macro->parameters, std::vector<std::string>{"x"});
    EXPECT_EQ(s.declarations[1].owner, std::optional<std::string>("sales"));
    EXPECT_EQ(s.declarations[1].bucket_path, std::optional<std::string>("orders"));
    // Each declaration's metadata fills one part here: a macro for the first and an enum_ for the
    // second.
    EXPECT_FALSE(s.declarations[1].metadata.macro.has_value());
    EXPECT_EQ(s.declarations[1].metadata.enum_->members.size(), 2u);
    // The diagnostic code reads from its S007 name, and a diagnostic without a declaration reads
    // as absent.
    EXPECT_EQ(s.diagnostics[0].code, ScopeDiagnosticCode::S007);
    EXPECT_FALSE(s.diagnostics[0].declaration.has_value());
    EXPECT_TRUE(s.completeness.relationships);

    EXPECT_EQ(r.custom_rules[0].source_line, 12u);
    ASSERT_TRUE(r.custom_host.has_value());
    // The host payload keeps the key order it was written in, zeta before alpha.
    EXPECT_EQ(json::to_string(r.custom_host->payload), R"({"zeta":1,"alpha":[true]})");
    // The fixture gives no project fingerprint, so it reads as absent.
    EXPECT_FALSE(r.project_fingerprint.has_value());
}

// Every byte of this text reaches the project fingerprint and so every cache key.
TEST(FullRequest, ProjectFactsTextIsPinned) {
    // Absent optional fields are written as null rather than left out, and empty lists as [], so
    // each record has every key in a fixed order.
    EXPECT_EQ(project_facts_text(full_request()),
              R"([[{"name":"region","relative_path":"models/_enums/region.yml","members":[{"name":"EU","value":null}],)"
              R"("value":null,"value_type":null,"render_as":null}],)"
              R"([{"name":"vat","relative_path":"","members":[],"value":{"rate":0.2,"since":"2020-01-01"},"value_type":null,)"
              R"("render_as":"literal"}],)"
              R"([{"source_path":"tests/unit/sales/test_sales__stg_orders__drops_nulls.sql","ownership_root":"sales",)"
              R"("block_index":0,"name":"sales__stg_orders__drops_nulls","explicit_name":null,"parent_name":null,)"
              R"("case_name":null,"case_index":null,"case_fingerprint":null,"parameter_schema":[],"parameters":[],)"
              R"("mode":"model","expected_model_names":["sales__stg_orders"],"assertion_names":["no_null_ids"],)"
              R"("assertion_target_model_names":["sales__stg_orders"],"target_model_names":["sales__stg_orders"],)"
              R"("tested_resources":[]},)"
              R"({"source_path":"tests/unit/sales/test_fn_discount__rounds.sql","ownership_root":"sales","block_index":3,)"
              R"("name":"fn_discount__rounds","explicit_name":"rounds","parent_name":"fn_discount__rounds",)"
              R"("case_name":"case 1","case_index":1,"case_fingerprint":"c0ffee",)"
              R"("parameter_schema":[{"name":"rate","type":"NUMERIC","nullable":false}],)"
              R"("parameters":[{"name":"rate","type":"NUMERIC","value":0.25}],"mode":"udf","expected_model_names":[],)"
              R"("assertion_names":["rounds_half_up"],"assertion_target_model_names":[],"target_model_names":[],)"
              R"("tested_resources":[{"kind":"udf","name":"fn_discount"}]}],)"
              R"([{"source_path":"tests/scenarios/orders__late.sql","ownership_root":"sales","name":"orders__late",)"
              R"("description":null,"expected_model_names":[],"assertion_names":[],"assertion_target_model_names":[],)"
              R"("target_model_names":["orders"]},)"
              R"({"source_path":"tests/scenarios/ledger__closes.sql","ownership_root":"finance","name":"ledger__closes",)"
              R"("description":"Month end \"close\"","expected_model_names":["a"],"assertion_names":["b"],)"
              R"("assertion_target_model_names":["c"],"target_model_names":["d"]}]])");
}

TEST(FullRequest, ModelValueIsPinned) {
    // Query SQL keeps its newlines as \n escapes, the nested meta object keeps z before a, and 1.5
    // and null inside it are written back as read.
    EXPECT_EQ(json::to_string(model_to_value(full_request().models[0])),
              R"j({"name":"sales__stg_orders","relative_path":"models/sales/staging/sales__stg_orders.sql",)j"
              R"j("query_sql":"select id,\n  amount\nfrom __source('raw', 'orders')\n",)j"
              R"j("authored_sql":"select id, amount from __source('raw', 'orders')",)j"
              R"j("config":{"contract":{"enforced":true},"materialized":"view","meta":{"z":1,"a":[1.5,null]}},)j"
              R"j("references":[{"ref_kind":"source","ref_name":"orders","ref_package":null},)j"
              R"j({"ref_kind":"ref","ref_name":"customers","ref_package":"crm"}],)j"
              R"j("columns":[{"name":"id","type":"bigint","nullable":false,"audit_count":2},)j"
              R"j({"name":"amount","type":"numeric(18,2)","nullable":null,"audit_count":0}],"enum_columns":["status"],)j"
              R"j("enum_declarations":[{"name":"order_status","relative_path":"models/sales/_enums/order_status.yml",)j"
              R"j("members":[{"name":"OPEN","value":"open"},{"name":"CLOSED","value":2}],"value":null,"value_type":"text",)j"
              R"j("render_as":null}],"constant_declarations":[{"name":"max_amount","relative_path":"models/sales/_constants/max.yml",)j"
              R"j("members":[],"value":1000000.0,"value_type":"numeric","render_as":null}],"declared_audit_count":1,)j"
              R"j("targeting_test_count":2})j");
}

}  // namespace
}  // namespace vesk::facts
