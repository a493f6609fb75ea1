#pragma once
// The facts of one SQL model and its sub-records: references, declared columns, enum
// and constant declarations with their members.
//
// Every key of these records may be absent, in the object form and at the end of the
// array form (an empty object or array is a complete record). `Column` also takes
// "data_type" for its `type` on input and always writes "type".
//
// The written forms feed fingerprints and cache keys: `write_declaration` writes the
// request's public declarations into the project fingerprint, and `model_to_value`
// is the model's facts inside its cache identity. Keys come in declared order, an
// absent optional value is null, free-form values are written as they were read.
// The JSON field tables, readers and writers are in model_json.hpp.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/value.hpp"

namespace vesk::facts {

struct Reference {
    std::string ref_kind;
    std::string ref_name;
    std::optional<std::string> ref_package;
    friend bool operator==(const Reference&, const Reference&) = default;
};

struct Column {
    std::string name;
    std::string type;
    std::optional<bool> nullable;
    std::uint32_t audit_count = 0;
    friend bool operator==(const Column&, const Column&) = default;
};

struct DeclarationMember {
    std::string name;
    json::Value value;  // null when absent
    friend bool operator==(const DeclarationMember&, const DeclarationMember&) = default;
};

// An enum or constant declaration: in a model's facts, and the request's public
// enums and constants.
struct Declaration {
    std::string name;
    std::string relative_path;
    std::vector<DeclarationMember> members;
    std::optional<json::Value> value;  // absent and null are both none
    std::optional<std::string> value_type;
    std::optional<std::string> render_as;
    friend bool operator==(const Declaration&, const Declaration&) = default;
};

struct Model {
    std::string name;
    std::string relative_path;
    std::string query_sql;
    std::string authored_sql;
    std::map<std::string, json::Value> config;  // by key bytewise; a repeated key keeps its last value
    std::vector<Reference> references;
    std::vector<Column> columns;
    std::vector<std::string> enum_columns;
    std::vector<Declaration> enum_declarations;
    std::vector<Declaration> constant_declarations;
    std::uint32_t declared_audit_count = 0;
    std::uint32_t targeting_test_count = 0;
    friend bool operator==(const Model&, const Model&) = default;
};

}  // namespace vesk::facts
