#pragma once
// The JSON field tables of the records in sql_tests.hpp, and their readers and writers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/record.hpp"
#include "platform/json/value.hpp"
#include "src/facts/enums_json.hpp"
#include "src/facts/sql_tests.hpp"

namespace vesk::facts {

constexpr auto json_record(json::Tag<TestedResource>) {
    using json::field;
    using R = TestedResource;
    return json::record<R>("TestedResource",
                           field("kind", &R::kind, json::required),
                           field("name", &R::name, json::required));
}

constexpr auto json_record(json::Tag<SqlTestParameterFact>) {
    using json::field;
    using R = SqlTestParameterFact;
    return json::record<R>("SqlTestParameterFact",
                           field("name", &R::name, json::required),
                           field("type", &R::type, json::required),
                           field("nullable", &R::nullable, json::required));
}

constexpr auto json_record(json::Tag<SqlTestParameterValueFact>) {
    using json::field;
    using R = SqlTestParameterValueFact;
    return json::record<R>("SqlTestParameterValueFact",
                           field("name", &R::name, json::required),
                           field("type", &R::type, json::required),
                           field("value", &R::value, json::required));
}

constexpr auto json_record(json::Tag<SqlTestFact>) {
    using json::field;
    using R = SqlTestFact;
    return json::record<R>("SqlTestFact",
                           field("source_path", &R::source_path, json::required),
                           field("ownership_root", &R::ownership_root, json::required),
                           field("block_index", &R::block_index, json::required),
                           field("name", &R::name, json::required),
                           field("explicit_name", &R::explicit_name, json::optional),
                           field("parent_name", &R::parent_name, json::defaulted),
                           field("case_name", &R::case_name, json::defaulted),
                           field("case_index", &R::case_index, json::defaulted),
                           field("case_fingerprint", &R::case_fingerprint, json::defaulted),
                           field("parameter_schema", &R::parameter_schema, json::defaulted),
                           field("parameters", &R::parameters, json::defaulted),
                           field("mode", &R::mode, json::required),
                           field("expected_model_names", &R::expected_model_names, json::required),
                           field("assertion_names", &R::assertion_names, json::required),
                           field("assertion_target_model_names", &R::assertion_target_model_names, json::required),
                           field("target_model_names", &R::target_model_names, json::required),
                           field("tested_resources", &R::tested_resources, json::required));
}

constexpr auto json_record(json::Tag<SqlScenarioFact>) {
    using json::field;
    using R = SqlScenarioFact;
    return json::record<R>("SqlScenarioFact",
                           field("source_path", &R::source_path, json::required),
                           field("ownership_root", &R::ownership_root, json::required),
                           field("name", &R::name, json::required),
                           field("description", &R::description, json::optional),
                           field("expected_model_names", &R::expected_model_names, json::required),
                           field("assertion_names", &R::assertion_names, json::required),
                           field("assertion_target_model_names", &R::assertion_target_model_names, json::required),
                           field("target_model_names", &R::target_model_names, json::required));
}

// ---- Writers (compact JSON appended to `out`; they cannot fail) ---------------------

void write_sql_test_fact(const SqlTestFact& fact, std::string& out);
void write_sql_scenario_fact(const SqlScenarioFact& fact, std::string& out);
void write_tested_resource(const TestedResource& resource, std::string& out);
void write_sql_test_parameter_fact(const SqlTestParameterFact& parameter, std::string& out);
void write_sql_test_parameter_value_fact(const SqlTestParameterValueFact& parameter, std::string& out);

// Whole lists as one JSON array each ("[]" when empty), as the project fingerprint
// takes them.
void write_sql_test_fact_list(const std::vector<SqlTestFact>& facts, std::string& out);
void write_sql_scenario_fact_list(const std::vector<SqlScenarioFact>& facts, std::string& out);

}  // namespace vesk::facts

// Compiled once, in src/facts/sql_tests.cpp.
VESK_JSON_EXTERN_RECORD(vesk::facts::SqlTestFact);
VESK_JSON_EXTERN_RECORD(vesk::facts::SqlScenarioFact);
