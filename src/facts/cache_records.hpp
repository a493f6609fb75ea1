#pragma once
// The per-model result cache's records:
//   - CacheEnvelope, the content of one cache file: a model's faults and the cache key
//     they were stored under. Read strictly from the file's bytes (positions in the
//     errors, which the cache only ever treats as a miss); written as canonical JSON,
//     so a file holds one line with its keys as `identity`, `schema`, `value` and each
//     fault's keys sorted.
//   - AnalysisBatchRequest with its RuntimeIdentity and one AnalysisInput: the identity
//     document of one model, whose canonical JSON digest is the model's cache key.
//     Never read; it only becomes a JSON value. The input borrows the request's model.
// The JSON field tables, readers and writers are in cache_records_json.hpp.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/facts/fault.hpp"
#include "src/facts/model.hpp"

namespace vesk::facts {

inline constexpr std::uint32_t kCacheEnvelopeSchema = 1;

struct CacheEnvelope {
    std::uint32_t schema = kCacheEnvelopeSchema;
    std::string identity;
    std::vector<Fault> value;
    friend bool operator==(const CacheEnvelope&, const CacheEnvelope&) = default;
};

struct RuntimeIdentity {
    std::string producer;
    std::string fact_schema;
    std::string runtime;
    std::string rule_pack;
    std::string configuration;
};

struct AnalysisInput {
    std::string path;
    std::string fingerprint;
    const Model* facts = nullptr;  // borrowed from the request; never null once built
};

struct AnalysisBatchRequest {
    std::uint32_t schema_version = 1;
    std::vector<std::string> required_capabilities;
    RuntimeIdentity identity;
    std::vector<AnalysisInput> inputs;
};

}  // namespace vesk::facts
