#pragma once
// SQL unit-test and scenario facts: one TEST block (or one case of it) of a unit-test
// file, one scenario file, and their part records.
//
// Unlike the model facts these records have required keys, and their last fields are
// required, so every array form needs all its elements. `SqlTestFact`'s case fields
// and parameter lists (positions 5 to 10) take defaults, which only shows in the
// length error of a short array: one of 5 to 10 elements names position 11 (`mode`).
//
// The written forms feed the project fingerprint byte for byte: keys in declared
// order, an absent optional value as null, `mode` and `kind` as their variant names,
// parameter values as they were read.
// The JSON field tables, readers and writers are in sql_tests_json.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/value.hpp"
#include "src/facts/enums.hpp"

namespace vesk::facts {

struct TestedResource {
    TestedResourceKind kind = TestedResourceKind::Macro;
    std::string name;
    friend bool operator==(const TestedResource&, const TestedResource&) = default;
};

struct SqlTestParameterFact {
    std::string name;
    std::string type;
    bool nullable = false;
    friend bool operator==(const SqlTestParameterFact&, const SqlTestParameterFact&) = default;
};

struct SqlTestParameterValueFact {
    std::string name;
    std::string type;
    json::Value value;  // any JSON value; null is a present value
    friend bool operator==(const SqlTestParameterValueFact&, const SqlTestParameterValueFact&) = default;
};

struct SqlTestFact {
    std::string source_path;
    std::string ownership_root;
    std::uint64_t block_index = 0;
    std::string name;
    std::optional<std::string> explicit_name;
    std::optional<std::string> parent_name;
    std::optional<std::string> case_name;
    std::optional<std::uint64_t> case_index;
    std::optional<std::string> case_fingerprint;
    std::vector<SqlTestParameterFact> parameter_schema;
    std::vector<SqlTestParameterValueFact> parameters;
    SqlTestMode mode = SqlTestMode::Model;
    std::vector<std::string> expected_model_names;
    std::vector<std::string> assertion_names;
    std::vector<std::string> assertion_target_model_names;
    std::vector<std::string> target_model_names;
    std::vector<TestedResource> tested_resources;
    friend bool operator==(const SqlTestFact&, const SqlTestFact&) = default;
};

struct SqlScenarioFact {
    std::string source_path;
    std::string ownership_root;
    std::string name;
    std::optional<std::string> description;
    std::vector<std::string> expected_model_names;
    std::vector<std::string> assertion_names;
    std::vector<std::string> assertion_target_model_names;
    std::vector<std::string> target_model_names;
    friend bool operator==(const SqlScenarioFact&, const SqlScenarioFact&) = default;
};

}  // namespace vesk::facts
