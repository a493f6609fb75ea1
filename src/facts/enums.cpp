#include "src/facts/enums_json.hpp"

namespace vesk::facts {

Result<SqlTestMode> read_sql_test_mode_json(json::Reader& r) { return json::read_json<SqlTestMode>(r); }
Result<TestedResourceKind> read_tested_resource_kind_json(json::Reader& r) {
    return json::read_json<TestedResourceKind>(r);
}
Result<ScopeDiagnosticSeverity> read_scope_diagnostic_severity_json(json::Reader& r) {
    return json::read_json<ScopeDiagnosticSeverity>(r);
}
Result<ScopeDiagnosticCode> read_scope_diagnostic_code_json(json::Reader& r) {
    return json::read_json<ScopeDiagnosticCode>(r);
}
Result<ScopeResourceKind> read_scope_resource_kind_json(json::Reader& r) {
    return json::read_json<ScopeResourceKind>(r);
}
Result<ScopeDeclarationKind> read_scope_declaration_kind_json(json::Reader& r) {
    return json::read_json<ScopeDeclarationKind>(r);
}
Result<ScopeDeclarationScope> read_scope_declaration_scope_json(json::Reader& r) {
    return json::read_json<ScopeDeclarationScope>(r);
}
Result<ScopeUsageKind> read_scope_usage_kind_json(json::Reader& r) { return json::read_json<ScopeUsageKind>(r); }
Result<ScopeGrantKind> read_scope_grant_kind_json(json::Reader& r) { return json::read_json<ScopeGrantKind>(r); }
Result<ScopeVisibilityReason> read_scope_visibility_reason_json(json::Reader& r) {
    return json::read_json<ScopeVisibilityReason>(r);
}
Result<ScopeInaccessibleReason> read_scope_inaccessible_reason_json(json::Reader& r) {
    return json::read_json<ScopeInaccessibleReason>(r);
}
Result<std::optional<ScopeResourceKind>> read_optional_scope_resource_kind_json(json::Reader& r) {
    return json::read_json<std::optional<ScopeResourceKind>>(r);
}

void write_sql_test_mode(std::string& out, SqlTestMode mode) { json::write(out, mode); }
void write_tested_resource_kind(std::string& out, TestedResourceKind kind) { json::write(out, kind); }

}  // namespace vesk::facts
