#include "src/facts/sql_tests_json.hpp"

namespace vesk::facts {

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
