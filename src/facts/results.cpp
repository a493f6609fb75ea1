#include "src/facts/results.hpp"

namespace vesk::facts {

void write_evaluation_result(const EvaluationResult& result, std::string& out) { json::write(out, result); }
void write_rule_catalogue(const RuleCatalogue& catalogue, std::string& out) { json::write(out, catalogue); }
void write_rule_metadata(const RuleMetadata& entry, std::string& out) { json::write(out, entry); }
void write_rule_guidance(const RuleGuidance& guidance, std::string& out) { json::write(out, guidance); }
void write_rule_metadata_list(const std::vector<RuleMetadata>& entries, std::string& out) {
    json::write(out, entries);
}

std::string evaluation_result_json(const EvaluationResult& result) {
    std::string out;
    out.reserve(128);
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
