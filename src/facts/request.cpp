/*
 * Builds the evaluation request that supplies every left-out key, and reads both engine requests
 * from their text.
 */
#include "src/facts/request_json.hpp"

namespace vesk::facts {

EvaluateRequest make_default_evaluate_request() {
    EvaluateRequest request;
    request.version = kRequestVersion;
    request.project_dir = ".";
    request.config = config::make_default_vesk_config();
    // Emptied, then given kScopeSchemaVersion, which a request leaving out scope_index keeps.
    request.scope_index = ScopeIndexFacts{};
    request.scope_index.schema_version = kScopeSchemaVersion;
    return request;
}

Result<EvaluateRequest> parse_evaluate_request(std::string_view text) { return json::parse<EvaluateRequest>(text); }
Result<ResolveRulesRequest> parse_resolve_rules_request(std::string_view text) {
    return json::parse<ResolveRulesRequest>(text);
}

}  // namespace vesk::facts
