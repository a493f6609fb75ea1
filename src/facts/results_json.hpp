#pragma once
// The JSON field tables of the records in results.hpp, and their readers and writers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/record.hpp"
#include "src/facts/fault_json.hpp"
#include "src/facts/results.hpp"

namespace vesk::facts {

// The tables fix the written key order; these records have no reader.
constexpr auto json_record(json::Tag<RuleGuidance>) {
    using json::field;
    using R = RuleGuidance;
    return json::record<R>("RuleGuidance",
                           field("good_example", &R::good_example, json::required),
                           field("anti_tautology", &R::anti_tautology, json::required),
                           field("mutation_check", &R::mutation_check, json::required));
}

constexpr auto json_record(json::Tag<RuleMetadata>) {
    using json::field;
    using R = RuleMetadata;
    return json::record<R>("RuleMetadata",
                           field("code", &R::code, json::required),
                           field("family", &R::family, json::required),
                           field("slug", &R::slug, json::required),
                           field("message", &R::message, json::required),
                           field("remediation", &R::remediation, json::required),
                           field("guidance", &R::guidance, json::optional),
                           field("implementation_fingerprint", &R::implementation_fingerprint, json::required),
                           field("enabled_by_default", &R::enabled_by_default, json::required),
                           field("project_wide", &R::project_wide, json::required),
                           field("custom", &R::custom, json::required));
}

constexpr auto json_record(json::Tag<RuleCatalogue>) {
    using json::field;
    using R = RuleCatalogue;
    return json::record<R>("RuleCatalogue",
                           field("version", &R::version, json::required),
                           field("rules", &R::rules, json::required));
}

constexpr auto json_record(json::Tag<EvaluationResult>) {
    using json::field;
    using R = EvaluationResult;
    return json::record<R>("EvaluationResult",
                           field("version", &R::version, json::required),
                           field("faults", &R::faults, json::required),
                           field("evaluated_models", &R::evaluated_models, json::required),
                           field("cache_hits", &R::cache_hits, json::required),
                           field("cache_misses", &R::cache_misses, json::required),
                           field("ruleset_fingerprint", &R::ruleset_fingerprint, json::required));
}

// Writers: compact JSON appended to `out`; they cannot fail.
void write_evaluation_result(const EvaluationResult& result, std::string& out);
void write_rule_catalogue(const RuleCatalogue& catalogue, std::string& out);
void write_rule_metadata(const RuleMetadata& entry, std::string& out);
void write_rule_guidance(const RuleGuidance& guidance, std::string& out);

// A list of entries as one JSON array, as the ruleset fingerprint takes them.
void write_rule_metadata_list(const std::vector<RuleMetadata>& entries, std::string& out);

// Room for the evaluation result's text, so that it is written into one buffer that
// does not grow (a result can be larger than the request it answers).
std::size_t evaluation_result_room(const EvaluationResult& result);

// The whole answer texts, each built in one buffer: the evaluation result's with room
// for exactly its text, the catalogue's started with room for 128 bytes.
std::string evaluation_result_json(const EvaluationResult& result);
std::string rule_catalogue_json(const RuleCatalogue& catalogue);

}  // namespace vesk::facts
