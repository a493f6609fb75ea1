#pragma once
// Request and fact records: what the rest of the engine calls.
//
// Every record is a plain struct in X.hpp, which is all a reader of the records (the
// rules, most of the engine) includes; its field table (json::record) and the named
// functions below are in X_json.hpp, which this header gathers. With the table, any
// record can also go through the generic machinery of platform/json/record.hpp: json::parse<T>(text), json::read_json<T>(reader),
// json::from_value<T>(value), json::write(out, v), json::to_value(v),
// json::match_field<T>(key).
//
//   Requests (request.hpp)
//     parse_evaluate_request(text)            the argument of evaluate_json
//     parse_resolve_rules_request(text)       the argument of selected_codes_json
//     make_default_evaluate_request()         what every left-out key takes
//     EvaluateRequest, ResolveRulesRequest    their fields; `config` is a VeskConfig
//   Facts inside the request
//     Model, Reference, Column, Declaration, DeclarationMember (model.hpp)
//       write_declaration / write_declaration_list   project fingerprint input
//       model_to_value                               a model's facts in its cache key
//     SqlTestFact, SqlScenarioFact and parts (sql_tests.hpp)
//       write_sql_test_fact(_list), write_sql_scenario_fact(_list)   project fingerprint input
//     ScopeIndexFacts and the scope records (scope_index.hpp)
//     CustomRule, CustomHostSpec (custom_rules.hpp)
//     the fact enumerations (enums.hpp)
//   Faults (fault.hpp)
//     Fault; read_fault_list_value(payload)   the custom host's faults, no positions
//     write_fault, fault_to_value             result text, cache envelope value
//   Answers (results.hpp)
//     EvaluationResult -> evaluation_result_json
//     RuleCatalogue    -> rule_catalogue_json
//     RuleMetadata     -> write_rule_metadata / write_rule_metadata_list (ruleset fingerprint)
//   Cache (cache_records.hpp)
//     parse_cache_envelope(bytes), cache_envelope_text(envelope)   a cache file's content
//     AnalysisBatchRequest, RuntimeIdentity, AnalysisInput -> analysis_batch_to_value
//   Custom host (host_messages.hpp)
//     CustomHostRequest -> custom_host_request_text (the request line, without "\n")
//     parse_custom_host_response(stdout bytes) -> RawCustomHostResponse

#include "src/facts/cache_records_json.hpp"
#include "src/facts/custom_rules_json.hpp"
#include "src/facts/enums_json.hpp"
#include "src/facts/fault_json.hpp"
#include "src/facts/host_messages_json.hpp"
#include "src/facts/model_json.hpp"
#include "src/facts/request_json.hpp"
#include "src/facts/results_json.hpp"
#include "src/facts/scope_index_json.hpp"
#include "src/facts/sql_tests_json.hpp"
