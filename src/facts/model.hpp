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

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/record.hpp"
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

constexpr auto json_record(json::Tag<Reference>) {
    using json::field;
    using R = Reference;
    return json::record<R>("Reference",
                           field("ref_kind", &R::ref_kind, json::defaulted),
                           field("ref_name", &R::ref_name, json::defaulted),
                           field("ref_package", &R::ref_package, json::defaulted));
}

constexpr auto json_record(json::Tag<Column>) {
    using json::field;
    using R = Column;
    return json::record<R>("Column",
                           field("name", &R::name, json::defaulted),
                           field("type", &R::type, json::defaulted).also("data_type"),
                           field("nullable", &R::nullable, json::defaulted),
                           field("audit_count", &R::audit_count, json::defaulted));
}

constexpr auto json_record(json::Tag<DeclarationMember>) {
    using json::field;
    using R = DeclarationMember;
    return json::record<R>("DeclarationMember",
                           field("name", &R::name, json::defaulted),
                           field("value", &R::value, json::defaulted));
}

constexpr auto json_record(json::Tag<Declaration>) {
    using json::field;
    using R = Declaration;
    return json::record<R>("Declaration",
                           field("name", &R::name, json::defaulted),
                           field("relative_path", &R::relative_path, json::defaulted),
                           field("members", &R::members, json::defaulted),
                           field("value", &R::value, json::defaulted),
                           field("value_type", &R::value_type, json::defaulted),
                           field("render_as", &R::render_as, json::defaulted));
}

constexpr auto json_record(json::Tag<Model>) {
    using json::field;
    using R = Model;
    return json::record<R>("Model",
                           field("name", &R::name, json::defaulted),
                           field("relative_path", &R::relative_path, json::defaulted),
                           field("query_sql", &R::query_sql, json::defaulted),
                           field("authored_sql", &R::authored_sql, json::defaulted),
                           field("config", &R::config, json::defaulted),
                           field("references", &R::references, json::defaulted),
                           field("columns", &R::columns, json::defaulted),
                           field("enum_columns", &R::enum_columns, json::defaulted),
                           field("enum_declarations", &R::enum_declarations, json::defaulted),
                           field("constant_declarations", &R::constant_declarations, json::defaulted),
                           field("declared_audit_count", &R::declared_audit_count, json::defaulted),
                           field("targeting_test_count", &R::targeting_test_count, json::defaulted));
}

// ---- Readers at the JSON reader's position (errors carry the position) --------------

Result<Model> read_model_json(json::Reader& reader);
Result<Reference> read_reference_json(json::Reader& reader);
Result<Column> read_column_json(json::Reader& reader);
Result<Declaration> read_declaration_json(json::Reader& reader);
Result<DeclarationMember> read_declaration_member_json(json::Reader& reader);

// ---- Writers (compact JSON appended to `out`; they cannot fail) ---------------------

void write_declaration(const Declaration& declaration, std::string& out);
void write_declaration_member(const DeclarationMember& member, std::string& out);
// A list of declarations as one JSON array ("[]" when empty).
void write_declaration_list(const std::vector<Declaration>& declarations, std::string& out);

// ---- JSON values (objects with every key in declared order) -------------------------

json::Value reference_to_value(const Reference& reference);
json::Value column_to_value(const Column& column);
json::Value declaration_member_to_value(const DeclarationMember& member);
json::Value declaration_to_value(const Declaration& declaration);
// The model's facts as its cache identity carries them.
json::Value model_to_value(const Model& model);

}  // namespace vesk::facts

// Compiled once, in src/facts/model.cpp.
VESK_JSON_EXTERN_RECORD(vesk::facts::Model);
VESK_JSON_EXTERN_RECORD(vesk::facts::Declaration);
