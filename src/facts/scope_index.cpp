#include "src/facts/scope_index_json.hpp"

namespace vesk::facts {

std::string check_scope_schema_version(const std::uint32_t& version) {
    if (version == kScopeSchemaVersion) return std::string();
    return "unsupported scope metadata schema version " + std::to_string(version) + "; expected " +
           std::to_string(kScopeSchemaVersion);
}

}  // namespace vesk::facts

VESK_JSON_INSTANTIATE_RECORD(vesk::facts::ScopeIndexFacts);
