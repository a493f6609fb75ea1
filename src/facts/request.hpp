#pragma once
// The two requests Python hands the engine, each as one JSON text:
//   - EvaluateRequest, the argument of evaluate_json: every key may be left out, and a
//     key left out (object form) or a missing trailing element (array form) takes the
//     value of make_default_evaluate_request(), not its type's empty value;
//   - ResolveRulesRequest, the argument of selected_codes_json: all three keys required.
//
// Both are read in one pass straight from the text into the records (no tree of the
// whole request is built). The readers check shape and types only; the version test,
// the configuration's validation and everything relating one field to another are the
// engine's. A reading error is one message ending with " at line {} column {}", which
// the engine prefixes ("invalid vesk request: ", "invalid vesk policy request: ").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/record.hpp"
#include "src/config/records.hpp"
#include "src/facts/custom_rules.hpp"
#include "src/facts/model.hpp"
#include "src/facts/scope_index.hpp"
#include "src/facts/sql_tests.hpp"

namespace vesk::facts {

inline constexpr std::uint32_t kRequestVersion = 1;

struct EvaluateRequest {
    std::uint32_t version = kRequestVersion;
    std::string project_dir = ".";
    config::VeskConfig config = config::make_default_vesk_config();
    std::vector<Model> models;
    std::vector<SqlTestFact> sql_tests;
    std::vector<SqlScenarioFact> sql_scenarios;
    std::vector<Declaration> public_enums;
    std::vector<Declaration> public_constants;
    ScopeIndexFacts scope_index;
    std::vector<CustomRule> custom_rules;
    std::optional<CustomHostSpec> custom_host;
    std::optional<std::string> project_fingerprint;
    friend bool operator==(const EvaluateRequest&, const EvaluateRequest&) = default;
};

struct ResolveRulesRequest {
    std::uint32_t version = 0;
    config::VeskConfig config;
    std::vector<CustomRule> custom_rules;
    friend bool operator==(const ResolveRulesRequest&, const ResolveRulesRequest&) = default;
};

// The request that supplies every left-out key: version 1, project_dir ".", the
// default configuration, empty fact lists, the empty scope index of schema version 2,
// no custom rules, no custom host, no project fingerprint. Cannot fail.
EvaluateRequest make_default_evaluate_request();

constexpr auto json_record(json::Tag<EvaluateRequest>) {
    using json::field;
    using R = EvaluateRequest;
    return json::record<R>("EvaluateRequest",
                           field("version", &R::version, json::defaulted),
                           field("project_dir", &R::project_dir, json::defaulted),
                           field("config", &R::config, json::defaulted),
                           field("models", &R::models, json::defaulted),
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

// The same records read at a JSON reader's position, inside a larger read.
Result<EvaluateRequest> read_evaluate_request_json(json::Reader& reader);
Result<ResolveRulesRequest> read_resolve_rules_request_json(json::Reader& reader);

}  // namespace vesk::facts
