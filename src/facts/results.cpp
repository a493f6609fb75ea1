#include "src/facts/results_json.hpp"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/json/writer.hpp"

namespace vesk::facts {

namespace {

// The faults as json::write writes the list, each fault first put together in a
// buffer on the stack and appended in one piece (a fault is a dozen small texts; one
// append each would cost more than the bytes). A fault that might not fit the buffer
// is written the general way.
void write_faults(const std::vector<Fault>& faults, std::string& out) {
    constexpr std::string_view kCode = R"({"code":)", kPath = R"(,"path":)", kLine = R"(,"line":)",
                               kColumn = R"(,"column":)", kMessage = R"(,"message":)",
                               kRemediation = R"(,"remediation":)";
    constexpr std::size_t kKeysAndNumbers = 1 + kCode.size() + kPath.size() + kLine.size() + kColumn.size() +
                                            kMessage.size() + kRemediation.size() + 1 + 2 * 20;
    char buffer[4096];
    out.push_back('[');
    for (std::size_t i = 0; i < faults.size(); ++i) {
        const Fault& fault = faults[i];
        const std::size_t texts = fault.code.size() + fault.path.size() + fault.message.size() + fault.remediation.size();
        if (texts > (sizeof buffer - kKeysAndNumbers - 4 * 2) / 6) {
            if (i) out.push_back(',');
            json::write(out, fault);
            continue;
        }
        char* p = buffer;
        if (i) *p++ = ',';
        p = json::write_string_at(json::write_raw_at(p, kCode), fault.code);
        p = json::write_string_at(json::write_raw_at(p, kPath), fault.path);
        p = json::write_u64_at(json::write_raw_at(p, kLine), fault.line);
        p = json::write_u64_at(json::write_raw_at(p, kColumn), fault.column);
        p = json::write_string_at(json::write_raw_at(p, kMessage), fault.message);
        p = json::write_string_at(json::write_raw_at(p, kRemediation), fault.remediation);
        *p++ = '}';
        out.append(buffer, static_cast<std::size_t>(p - buffer));
    }
    out.push_back(']');
}

}  // namespace

// The record's keys in declared order, written by hand for the faults' sake.
void write_evaluation_result(const EvaluationResult& result, std::string& out) {
    out += R"({"version":)";
    json::write_u64(out, result.version);
    out += R"(,"faults":)";
    write_faults(result.faults, out);
    out += R"(,"evaluated_models":)";
    json::write_u64(out, result.evaluated_models);
    out += R"(,"cache_hits":)";
    json::write_u64(out, result.cache_hits);
    out += R"(,"cache_misses":)";
    json::write_u64(out, result.cache_misses);
    out += R"(,"ruleset_fingerprint":)";
    json::write_string(out, result.ruleset_fingerprint);
    out.push_back('}');
}
void write_rule_catalogue(const RuleCatalogue& catalogue, std::string& out) { json::write(out, catalogue); }
void write_rule_metadata(const RuleMetadata& entry, std::string& out) { json::write(out, entry); }
void write_rule_guidance(const RuleGuidance& guidance, std::string& out) { json::write(out, guidance); }
void write_rule_metadata_list(const std::vector<RuleMetadata>& entries, std::string& out) {
    json::write(out, entries);
}

// Every text's bytes with a sixteenth more for escapes (a double quote in a message is
// two bytes), which a result escapes far less than that; one that does grows its
// buffer once.
std::size_t evaluation_result_room(const EvaluationResult& result) {
    constexpr std::string_view kFixed =
        R"({"version":,"faults":[],"evaluated_models":,"cache_hits":,"cache_misses":,"ruleset_fingerprint":""})";
    constexpr std::string_view kFaultFixed =
        R"(,{"code":"","path":"","line":,"column":,"message":"","remediation":""})";
    std::size_t texts = result.ruleset_fingerprint.size();
    std::size_t fixed = kFixed.size() + 4 * 20;
    for (const Fault& fault : result.faults) {
        texts += fault.code.size() + fault.path.size() + fault.message.size() + fault.remediation.size();
        fixed += kFaultFixed.size() + json::written_u64_size(fault.line) + json::written_u64_size(fault.column);
    }
    return fixed + texts + texts / 16;
}

std::string evaluation_result_json(const EvaluationResult& result) {
    std::string out;
    out.reserve(evaluation_result_room(result));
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
