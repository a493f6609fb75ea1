#pragma once
// The closed word sets of the facts: test modes, tested resource kinds and the scope
// index vocabulary. Each enumeration's values are numbered in declared order, which is
// also the order in which an "unknown variant" message lists the names.
//
// A value is read as its name in a JSON string, or as an object whose one key is the
// name and whose value is null ({"model":null}); see json::Reader::read_variant for
// the error texts. Fields of these types need nothing more than a json::field entry
// in their record's table; the named readers below are for hand-written readers.
// Only SqlTestMode and TestedResourceKind are ever written back, as their names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/record.hpp"

namespace vesk::facts {

enum class SqlTestMode : std::uint8_t { Model, Macro, Udf, TableFn };
constexpr auto json_enum(json::Tag<SqlTestMode>) {
    return json::enumeration<SqlTestMode>("model", "macro", "udf", "table_fn");
}

enum class TestedResourceKind : std::uint8_t { Macro, Udf, TableFn };
constexpr auto json_enum(json::Tag<TestedResourceKind>) {
    return json::enumeration<TestedResourceKind>("macro", "udf", "table_fn");
}

enum class ScopeDiagnosticSeverity : std::uint8_t { Error, Warning };
constexpr auto json_enum(json::Tag<ScopeDiagnosticSeverity>) {
    return json::enumeration<ScopeDiagnosticSeverity>("error", "warning");
}

enum class ScopeDiagnosticCode : std::uint8_t {
    S001, S002, S003, S004, S005, S006, S007, S008, S009, S010, S011, S012,
    S013, S014, S015, S016, S017, S018, S019, S020, S021, S022, S023, S024,
};
constexpr auto json_enum(json::Tag<ScopeDiagnosticCode>) {
    return json::enumeration<ScopeDiagnosticCode>(
        "S001", "S002", "S003", "S004", "S005", "S006", "S007", "S008", "S009", "S010", "S011", "S012",
        "S013", "S014", "S015", "S016", "S017", "S018", "S019", "S020", "S021", "S022", "S023", "S024");
}

enum class ScopeResourceKind : std::uint8_t { Model, Test, Scenario, Hook, Function, Audit, Source };
constexpr auto json_enum(json::Tag<ScopeResourceKind>) {
    return json::enumeration<ScopeResourceKind>("model", "test", "scenario", "hook", "function", "audit", "source");
}

enum class ScopeDeclarationKind : std::uint8_t { Macro, Enum, Constant };
constexpr auto json_enum(json::Tag<ScopeDeclarationKind>) {
    return json::enumeration<ScopeDeclarationKind>("macro", "enum", "constant");
}

enum class ScopeDeclarationScope : std::uint8_t { Global, Inherited, Local, Private };
constexpr auto json_enum(json::Tag<ScopeDeclarationScope>) {
    return json::enumeration<ScopeDeclarationScope>("global", "inherited", "local", "private");
}

enum class ScopeUsageKind : std::uint8_t { Runtime, Generated, DeclarationDependency };
constexpr auto json_enum(json::Tag<ScopeUsageKind>) {
    return json::enumeration<ScopeUsageKind>("runtime", "generated", "declaration_dependency");
}

enum class ScopeGrantKind : std::uint8_t { ExpectedModel };
constexpr auto json_enum(json::Tag<ScopeGrantKind>) { return json::enumeration<ScopeGrantKind>("expected_model"); }

enum class ScopeVisibilityReason : std::uint8_t { Global, InheritedAncestor, LocalOwner, PrivateOwner, ExpectedModel };
constexpr auto json_enum(json::Tag<ScopeVisibilityReason>) {
    return json::enumeration<ScopeVisibilityReason>("global", "inherited_ancestor", "local_owner", "private_owner",
                                                    "expected_model");
}

enum class ScopeInaccessibleReason : std::uint8_t {
    LocalBoundary, SiblingScope, DescendantScope, UnrelatedScope, PrivateOwner, UnsupportedResourceKind,
};
constexpr auto json_enum(json::Tag<ScopeInaccessibleReason>) {
    return json::enumeration<ScopeInaccessibleReason>("local_boundary", "sibling_scope", "descendant_scope",
                                                      "unrelated_scope", "private_owner", "unsupported_resource_kind");
}

// Readers at the JSON reader's position; the error text ends with the position.
Result<SqlTestMode> read_sql_test_mode_json(json::Reader& reader);
Result<TestedResourceKind> read_tested_resource_kind_json(json::Reader& reader);
Result<ScopeDiagnosticSeverity> read_scope_diagnostic_severity_json(json::Reader& reader);
Result<ScopeDiagnosticCode> read_scope_diagnostic_code_json(json::Reader& reader);
Result<ScopeResourceKind> read_scope_resource_kind_json(json::Reader& reader);
Result<ScopeDeclarationKind> read_scope_declaration_kind_json(json::Reader& reader);
Result<ScopeDeclarationScope> read_scope_declaration_scope_json(json::Reader& reader);
Result<ScopeUsageKind> read_scope_usage_kind_json(json::Reader& reader);
Result<ScopeGrantKind> read_scope_grant_kind_json(json::Reader& reader);
Result<ScopeVisibilityReason> read_scope_visibility_reason_json(json::Reader& reader);
Result<ScopeInaccessibleReason> read_scope_inaccessible_reason_json(json::Reader& reader);

// The optional ScopeResourceKind fields: null gives none, anything else is a kind.
Result<std::optional<ScopeResourceKind>> read_optional_scope_resource_kind_json(json::Reader& reader);

// The written forms: the variant name as a JSON string.
void write_sql_test_mode(std::string& out, SqlTestMode mode);
void write_tested_resource_kind(std::string& out, TestedResourceKind kind);

}  // namespace vesk::facts
