/*
 * Gives the named enum readers and writers out-of-line bodies that only forward to the generic
 * json::read_json and json::write, which use the enumeration tables.
 */
#include "src/facts/enums_json.hpp"

namespace vesk::facts {

Result<SqlTestMode> read_sql_test_mode_json(json::Reader& r) { return json::read_json<SqlTestMode>(r); }
Result<std::optional<ScopeResourceKind>> read_optional_scope_resource_kind_json(json::Reader& r) {
    return json::read_json<std::optional<ScopeResourceKind>>(r);
}

void write_sql_test_mode(std::string& out, SqlTestMode mode) { json::write(out, mode); }
void write_tested_resource_kind(std::string& out, TestedResourceKind kind) { json::write(out, kind); }

}  // namespace vesk::facts
