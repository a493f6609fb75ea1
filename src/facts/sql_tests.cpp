#include "src/facts/sql_tests_json.hpp"

namespace vesk::facts {

void write_sql_test_fact_list(const std::vector<SqlTestFact>& facts, std::string& out) { json::write(out, facts); }
void write_sql_scenario_fact_list(const std::vector<SqlScenarioFact>& facts, std::string& out) {
    json::write(out, facts);
}

}  // namespace vesk::facts

VESK_JSON_INSTANTIATE_RECORD(vesk::facts::SqlTestFact);
VESK_JSON_INSTANTIATE_RECORD(vesk::facts::SqlScenarioFact);
