/*
 * Lists each enumeration's JSON names through json::enumeration, one name per enumerator in
 * declared order, so reordering either list silently changes which name reads and writes as which
 * value.
 */
#pragma once
// The JSON field tables of the records in enums.hpp, and their readers and writers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/record.hpp"
#include "src/facts/enums.hpp"

namespace vesk::facts {

// model comes first here but TestedResourceKind has no model, so one name stands for different
// numbers in the two enums: "macro" is 1 here and 0 there.
constexpr auto json_enum(json::Tag<SqlTestMode>) {
    return json::enumeration<SqlTestMode>("model", "macro", "udf", "table_fn");
}
constexpr auto json_enum(json::Tag<TestedResourceKind>) {
    return json::enumeration<TestedResourceKind>("macro", "udf", "table_fn");
}
constexpr auto json_enum(json::Tag<ScopeDiagnosticSeverity>) {
    return json::enumeration<ScopeDiagnosticSeverity>("error", "warning");
}
// Twenty-four codes, S001 through S024, keep their upper-case S as JSON names, unlike the
// lower-case names of every other enum here.
constexpr auto json_enum(json::Tag<ScopeDiagnosticCode>) {
    return json::enumeration<ScopeDiagnosticCode>(
        "S001", "S002", "S003", "S004", "S005", "S006", "S007", "S008", "S009", "S010", "S011", "S012",
        "S013", "S014", "S015", "S016", "S017", "S018", "S019", "S020", "S021", "S022", "S023", "S024");
}
constexpr auto json_enum(json::Tag<ScopeResourceKind>) {
    return json::enumeration<ScopeResourceKind>("model", "test", "scenario", "hook", "function", "audit", "source");
}
constexpr auto json_enum(json::Tag<ScopeDeclarationKind>) {
    return json::enumeration<ScopeDeclarationKind>("macro", "enum", "constant");
}
constexpr auto json_enum(json::Tag<ScopeDeclarationScope>) {
    return json::enumeration<ScopeDeclarationScope>("global", "inherited", "local", "private");
}
constexpr auto json_enum(json::Tag<ScopeUsageKind>) {
    return json::enumeration<ScopeUsageKind>("runtime", "generated", "declaration_dependency");
}
// A single name, so "expected_model" is the only text this enum reads.
constexpr auto json_enum(json::Tag<ScopeGrantKind>) { return json::enumeration<ScopeGrantKind>("expected_model"); }
constexpr auto json_enum(json::Tag<ScopeVisibilityReason>) {
    return json::enumeration<ScopeVisibilityReason>("global", "inherited_ancestor", "local_owner", "private_owner",
                                                    "expected_model");
}
constexpr auto json_enum(json::Tag<ScopeInaccessibleReason>) {
    return json::enumeration<ScopeInaccessibleReason>("local_boundary", "sibling_scope", "descendant_scope",
                                                      "unrelated_scope", "private_owner", "unsupported_resource_kind");
}

// Readers at the JSON reader's position; the error text ends with the position.
Result<SqlTestMode> read_sql_test_mode_json(json::Reader& reader);

// The optional ScopeResourceKind fields: null gives none, anything else is a kind.
Result<std::optional<ScopeResourceKind>> read_optional_scope_resource_kind_json(json::Reader& reader);

// The written forms: the variant name as a JSON string.
void write_sql_test_mode(std::string& out, SqlTestMode mode);
// A writer only: TestedResourceKind has no named reader here, so a hand-written reader calls
// json::read_json<TestedResourceKind> directly.
void write_tested_resource_kind(std::string& out, TestedResourceKind kind);

}  // namespace vesk::facts
