#include "src/facts/cache_records_json.hpp"

#include "policy/canonical_json.hpp"

namespace vesk::facts {

void BorrowedModelCodec::write(std::string& out, const Model* model) {
    if (model == nullptr) json::write_null(out);
    else json::write(out, *model);
}

json::Value BorrowedModelCodec::to_value(const Model* model) {
    return model == nullptr ? json::Value() : model_to_value(*model);
}

Result<CacheEnvelope> parse_cache_envelope(std::string_view bytes) { return json::parse<CacheEnvelope>(bytes); }

Result<CacheEnvelope> read_cache_envelope_json(json::Reader& reader) {
    return json::read_json<CacheEnvelope>(reader);
}

json::Value cache_envelope_to_value(const CacheEnvelope& envelope) { return json::to_value(envelope); }

policy::PolicyResult<std::string> cache_envelope_text(const CacheEnvelope& envelope) {
    return policy::canonical_json(cache_envelope_to_value(envelope));
}

json::Value analysis_batch_to_value(const AnalysisBatchRequest& batch) { return json::to_value(batch); }
json::Value runtime_identity_to_value(const RuntimeIdentity& identity) { return json::to_value(identity); }
json::Value analysis_input_to_value(const AnalysisInput& input) { return json::to_value(input); }

}  // namespace vesk::facts
