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
// The JSON field tables, readers and writers are in request_json.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace vesk::facts
