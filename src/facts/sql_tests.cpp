#include "src/facts/sql_tests_json.hpp"

namespace vesk::facts {

Result<SqlTestFact> read_sql_test_fact_json(json::Reader& reader) { return json::read_json<SqlTestFact>(reader); }
Result<SqlScenarioFact> read_sql_scenario_fact_json(json::Reader& reader) {
    return json::read_json<SqlScenarioFact>(reader);
}
Result<TestedResource> read_tested_resource_json(json::Reader& reader) {
    return json::read_json<TestedResource>(reader);
}
Result<SqlTestParameterFact> read_sql_test_parameter_fact_json(json::Reader& reader) {
    return json::read_json<SqlTestParameterFact>(reader);
}
Result<SqlTestParameterValueFact> read_sql_test_parameter_value_fact_json(json::Reader& reader) {
    return json::read_json<SqlTestParameterValueFact>(reader);
}

void write_sql_test_fact(const SqlTestFact& fact, std::string& out) { json::write(out, fact); }
void write_sql_scenario_fact(const SqlScenarioFact& fact, std::string& out) { json::write(out, fact); }
void write_tested_resource(const TestedResource& resource, std::string& out) { json::write(out, resource); }
void write_sql_test_parameter_fact(const SqlTestParameterFact& parameter, std::string& out) {
    json::write(out, parameter);
}
void write_sql_test_parameter_value_fact(const SqlTestParameterValueFact& parameter, std::string& out) {
    json::write(out, parameter);
}
void write_sql_test_fact_list(const std::vector<SqlTestFact>& facts, std::string& out) { json::write(out, facts); }
void write_sql_scenario_fact_list(const std::vector<SqlScenarioFact>& facts, std::string& out) {
    json::write(out, facts);
}

}  // namespace vesk::facts

VESK_JSON_INSTANTIATE_RECORD(vesk::facts::SqlTestFact);
VESK_JSON_INSTANTIATE_RECORD(vesk::facts::SqlScenarioFact);
