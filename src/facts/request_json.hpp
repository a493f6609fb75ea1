#pragma once
// The JSON field tables of the records in request.hpp, and their readers and writers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/record.hpp"
#include "src/config/records_json.hpp"
#include "src/facts/custom_rules_json.hpp"
#include "src/facts/model_json.hpp"
#include "src/facts/request.hpp"
#include "src/facts/scope_index_json.hpp"
#include "src/facts/sql_tests_json.hpp"

namespace vesk::facts {

constexpr auto json_record(json::Tag<EvaluateRequest>) {
    using json::field;
    using R = EvaluateRequest;
    return json::record<R>("EvaluateRequest",
                           field("version", &R::version, json::defaulted),
                           field("project_dir", &R::project_dir, json::defaulted),
                           field("config", &R::config, json::defaulted),
                           json::field_as<json::LongListCodec<Model>>("models", &R::models, json::defaulted),
                           field("sql_tests", &R::sql_tests, json::defaulted),
                           field("sql_scenarios", &R::sql_scenarios, json::defaulted),
                           field("public_enums", &R::public_enums, json::defaulted),
                           field("public_constants", &R::public_constants, json::defaulted),
                           field("scope_index", &R::scope_index, json::defaulted),
                           field("custom_rules", &R::custom_rules, json::defaulted),
                           field("custom_host", &R::custom_host, json::defaulted),
                           field("project_fingerprint", &R::project_fingerprint, json::defaulted))
        .defaults(&make_default_evaluate_request);
}

constexpr auto json_record(json::Tag<ResolveRulesRequest>) {
    using json::field;
    using R = ResolveRulesRequest;
    return json::record<R>("ResolveRulesRequest",
                           field("version", &R::version, json::required),
                           field("config", &R::config, json::required),
                           field("custom_rules", &R::custom_rules, json::required));
}

// ---- Entry points of the engine -----------------------------------------------------

// Reads a whole evaluation request text (nesting limit 128; only white space may
// follow the request, "trailing characters" otherwise).
Result<EvaluateRequest> parse_evaluate_request(std::string_view text);

// Reads a whole rule-resolution request text, the same way.
Result<ResolveRulesRequest> parse_resolve_rules_request(std::string_view text);

}  // namespace vesk::facts
