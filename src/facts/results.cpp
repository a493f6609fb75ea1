#include "src/facts/results_json.hpp"

#include <string_view>

#include "platform/json/writer.hpp"

namespace vesk::facts {

void write_evaluation_result(const EvaluationResult& result, std::string& out) { json::write(out, result); }
void write_rule_catalogue(const RuleCatalogue& catalogue, std::string& out) { json::write(out, catalogue); }
void write_rule_metadata(const RuleMetadata& entry, std::string& out) { json::write(out, entry); }
void write_rule_guidance(const RuleGuidance& guidance, std::string& out) { json::write(out, guidance); }
void write_rule_metadata_list(const std::vector<RuleMetadata>& entries, std::string& out) {
    json::write(out, entries);
}

namespace {

// The exact length of the result's text, so that it is written into one buffer that
// never grows (a result can be larger than the request it answers).
std::size_t evaluation_result_size(const EvaluationResult& result) {
    constexpr std::string_view kFixed =
        R"({"version":,"faults":[],"evaluated_models":,"cache_hits":,"cache_misses":,"ruleset_fingerprint":})";
    constexpr std::string_view kFaultFixed = R"({"code":,"path":,"line":,"column":,"message":,"remediation":})";
    std::size_t size = kFixed.size() + json::written_u64_size(result.version) +
                       json::written_u64_size(result.evaluated_models) + json::written_u64_size(result.cache_hits) +
                       json::written_u64_size(result.cache_misses) +
                       json::written_string_size(result.ruleset_fingerprint);
    for (const Fault& fault : result.faults)
        size += kFaultFixed.size() + 1 /* comma */ + json::written_string_size(fault.code) +
                json::written_string_size(fault.path) + json::written_u64_size(fault.line) +
                json::written_u64_size(fault.column) + json::written_string_size(fault.message) +
                json::written_string_size(fault.remediation);
    return size;
}

}  // namespace

std::string evaluation_result_json(const EvaluationResult& result) {
    std::string out;
    out.reserve(evaluation_result_size(result));
    write_evaluation_result(result, out);
    return out;
}

std::string rule_catalogue_json(const RuleCatalogue& catalogue) {
    std::string out;
    out.reserve(128);
    write_rule_catalogue(catalogue, out);
    return out;
}

}  // namespace vesk::facts
