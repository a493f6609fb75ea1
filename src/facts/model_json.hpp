/*
 * Field tables that drive every read and write of the model records: each fixes the key order and
 * marks every key defaulted, so a left-out key keeps the member's initial value, such as 0 for a
 * count. The writers and value conversions declared below are defined in model.cpp, where the
 * record code of Model and Declaration is also compiled once.
 */
#pragma once
// The JSON field tables of the records in model.hpp, and their readers and writers.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/record.hpp"
#include "platform/json/value.hpp"
#include "src/facts/model.hpp"

namespace vesk::facts {

// Every field is defaulted, so {} reads as a Reference with empty texts and no package.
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
    // .also lets a reader take "data_type" in place of "type"; a writer uses only the first name,
    // and nullable left out stays none.
    return json::record<R>("Column",
                           field("name", &R::name, json::defaulted),
                           field("type", &R::type, json::defaulted).also("data_type"),
                           field("nullable", &R::nullable, json::defaulted),
                           field("audit_count", &R::audit_count, json::defaulted));
}

constexpr auto json_record(json::Tag<DeclarationMember>) {
    using json::field;
    using R = DeclarationMember;
    // By position in array form: ["A", 1] fills name and value, and ["A"] leaves value at its null
    // default.
    return json::record<R>("DeclarationMember",
                           field("name", &R::name, json::defaulted),
                           field("value", &R::value, json::defaulted));
}

constexpr auto json_record(json::Tag<Declaration>) {
    using json::field;
    using R = Declaration;
    // members is read element by element with the DeclarationMember table; value, unlike a
    // member's value, is optional, so a null gives none.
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
    // config lands in a std::map, so its keys are written sorted bytewise whatever order the text
    // had.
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

// ---- Writers (compact JSON appended to `out`; they cannot fail) ---------------------

void write_declaration(const Declaration& declaration, std::string& out);
// Compact JSON of one member, name then value.
void write_declaration_member(const DeclarationMember& member, std::string& out);

// A list of declarations as one JSON array ("[]" when empty).
void write_declaration_list(const std::vector<Declaration>& declarations, std::string& out);

// ---- JSON values (objects with every key in declared order) -------------------------

json::Value reference_to_value(const Reference& reference);
// Column's value carries the key "type", never "data_type".
json::Value column_to_value(const Column& column);
json::Value declaration_member_to_value(const DeclarationMember& member);
// Members become a nested array of member objects.
json::Value declaration_to_value(const Declaration& declaration);

// The model's facts as its cache identity carries them.
json::Value model_to_value(const Model& model);

}  // namespace vesk::facts

// Compiled once, in src/facts/model.cpp.
VESK_JSON_EXTERN_RECORD(vesk::facts::Model);
// Other files that include this header use the instance compiled in model.cpp instead of compiling
// their own.
VESK_JSON_EXTERN_RECORD(vesk::facts::Declaration);
