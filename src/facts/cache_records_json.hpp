#pragma once
// The JSON field tables of the records in cache_records.hpp, and their readers and writers.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/record.hpp"
#include "platform/json/value.hpp"
#include "policy/errors.hpp"
#include "src/facts/cache_records.hpp"
#include "src/facts/fault_json.hpp"
#include "src/facts/model_json.hpp"

namespace vesk::facts {

constexpr auto json_record(json::Tag<CacheEnvelope>) {
    using json::field;
    using R = CacheEnvelope;
    return json::record<R>("CacheEnvelope",
                           field("schema", &R::schema, json::required),
                           field("identity", &R::identity, json::required),
                           field("value", &R::value, json::required));
}

constexpr auto json_record(json::Tag<RuntimeIdentity>) {
    using json::field;
    using R = RuntimeIdentity;
    return json::record<R>("RuntimeIdentity",
                           field("producer", &R::producer, json::required),
                           field("fact_schema", &R::fact_schema, json::required),
                           field("runtime", &R::runtime, json::required),
                           field("rule_pack", &R::rule_pack, json::required),
                           field("configuration", &R::configuration, json::required));
}

// Writes and converts the borrowed model as model_to_value does; never read.
struct BorrowedModelCodec {
    static void write(std::string& out, const Model* model);
    static json::Value to_value(const Model* model);
};

constexpr auto json_record(json::Tag<AnalysisInput>) {
    using json::field;
    using R = AnalysisInput;
    return json::record<R>("AnalysisInput",
                           field("path", &R::path, json::required),
                           field("fingerprint", &R::fingerprint, json::required),
                           json::field_as<BorrowedModelCodec>("facts", &R::facts, json::required));
}

constexpr auto json_record(json::Tag<AnalysisBatchRequest>) {
    using json::field;
    using R = AnalysisBatchRequest;
    return json::record<R>("AnalysisBatchRequest",
                           field("schema_version", &R::schema_version, json::required),
                           field("required_capabilities", &R::required_capabilities, json::required),
                           field("identity", &R::identity, json::required),
                           field("inputs", &R::inputs, json::required));
}

// ---- Cache envelope ----------------------------------------------------------------

// Reads exactly one envelope from a cache file's bytes (only white space may follow).
Result<CacheEnvelope> parse_cache_envelope(std::string_view bytes);

// Whether a cache file's bytes are an envelope of this schema stored under `identity`
// (read as parse_cache_envelope reads them); if so its faults are appended to `faults`,
// which otherwise keeps what it held. A cache hit's faults go straight into the list
// the evaluation gathers, without a list of their own.
bool append_envelope_faults(std::string_view bytes, std::string_view identity, std::vector<Fault>& faults);

// {schema, identity, value: [fault_to_value...]} in declared order.
json::Value cache_envelope_to_value(const CacheEnvelope& envelope);

// The cache file's text: the canonical JSON of the envelope's value (one line, no line
// end). The Serialization error is kept for the interface; no envelope produces it.
policy::PolicyResult<std::string> cache_envelope_text(const CacheEnvelope& envelope);

// ---- Identity document ---------------------------------------------------------------

json::Value analysis_batch_to_value(const AnalysisBatchRequest& batch);
json::Value runtime_identity_to_value(const RuntimeIdentity& identity);
json::Value analysis_input_to_value(const AnalysisInput& input);

}  // namespace vesk::facts
