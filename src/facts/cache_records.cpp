#include "src/facts/cache_records_json.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/json/detail/scan.hpp"
#include "policy/canonical_json.hpp"

namespace vesk::facts {

namespace {

// Reads the text the engine writes for a cache file, which is nearly every file a warm
// run reads, without the general reader: the keys in the order they are written, no
// white space, strings of ASCII whose only escapes are the two-character ones the
// writer makes. It gives up on anything else, valid or not, and the general reader
// reads the file instead; so what it accepts, it reads exactly as that reader would.
class WrittenEnvelopeReader {
public:
    explicit WrittenEnvelopeReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    std::optional<CacheEnvelope> read() {
        CacheEnvelope envelope;
        std::uint64_t schema = 0;
        if (!literal(R"({"identity":)") || !string(envelope.identity) || !literal(R"(,"schema":)") ||
            !number(schema, 9) || !literal(R"(,"value":[)"))
            return std::nullopt;
        envelope.schema = static_cast<std::uint32_t>(schema);
        // A written fault takes well over 96 bytes.
        envelope.value.reserve(std::min(static_cast<std::size_t>(end_ - p_) / 96, kFaultReserveLimit));
        if (!literal("]")) {
            for (;;) {
                Fault& fault = envelope.value.emplace_back();
                if (!literal(R"({"code":)") || !string(fault.code) || !literal(R"(,"column":)") ||
                    !number(fault.column, 18) || !literal(R"(,"line":)") || !number(fault.line, 18) ||
                    !literal(R"(,"message":)") || !string(fault.message) || !literal(R"(,"path":)") ||
                    !string(fault.path) || !literal(R"(,"remediation":)") || !string(fault.remediation) ||
                    !literal("}"))
                    return std::nullopt;
                if (literal("]")) break;
                if (!literal(",")) return std::nullopt;
            }
        }
        if (!literal("}") || p_ != end_) return std::nullopt;
        return envelope;
    }

private:
    bool literal(std::string_view text) noexcept {
        if (static_cast<std::size_t>(end_ - p_) < text.size() || std::memcmp(p_, text.data(), text.size()) != 0)
            return false;
        p_ += text.size();
        return true;
    }

    // Digits without a leading zero (or a lone zero), at most `max_digits` of them, so
    // that the value fits whatever field takes it.
    bool number(std::uint64_t& value, int max_digits) noexcept {
        const char* start = p_;
        value = 0;
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9') value = value * 10 + static_cast<std::uint64_t>(*p_++ - '0');
        const auto digits = p_ - start;
        return digits >= 1 && digits <= max_digits && (digits == 1 || *start != '0');
    }

    // Two passes: the first finds the closing quote and checks the escapes, the second
    // copies into text sized once (the escapes only shorten it).
    bool string(std::string& out) {
        if (p_ == end_ || *p_ != '"') return false;
        const char* const start = p_ + 1;
        const char* at = start;
        std::size_t escapes = 0;
        for (;;) {
            at = json::detail::find_string_special(at, end_);
            if (at == end_) return false;
            if (*at == '"') break;
            // A control character, a byte above ASCII, or an escape the writer does not make.
            if (*at != '\\' || end_ - at < 2 || !is_short_escape(at[1])) return false;
            at += 2;
            ++escapes;
        }
        const auto raw = static_cast<std::size_t>(at - start);
        p_ = at + 1;
        if (escapes == 0) {
            out.assign(start, raw);
            return true;
        }
        out.resize(raw - escapes);
        char* to = out.data();
        for (const char* from = start; from < at;) {
            const char* stop = static_cast<const char*>(std::memchr(from, '\\', static_cast<std::size_t>(at - from)));
            if (stop == nullptr) stop = at;
            std::memcpy(to, from, static_cast<std::size_t>(stop - from));
            to += stop - from;
            if (stop == at) break;
            *to++ = unescaped(stop[1]);
            from = stop + 2;
        }
        return true;
    }

    static bool is_short_escape(char c) noexcept {
        return c == '"' || c == '\\' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't';
    }
    static char unescaped(char c) noexcept {
        switch (c) {
            case 'b': return '\b';
            case 'f': return '\f';
            case 'n': return '\n';
            case 'r': return '\r';
            case 't': return '\t';
            default: return c;  // '"' and '\\'
        }
    }

    const char* p_;
    const char* end_;
};

}  // namespace

void BorrowedModelCodec::write(std::string& out, const Model* model) {
    if (model == nullptr) json::write_null(out);
    else json::write(out, *model);
}

json::Value BorrowedModelCodec::to_value(const Model* model) {
    return model == nullptr ? json::Value() : model_to_value(*model);
}

Result<CacheEnvelope> parse_cache_envelope(std::string_view bytes) {
    if (std::optional<CacheEnvelope> written = WrittenEnvelopeReader(bytes).read()) return std::move(*written);
    return json::parse<CacheEnvelope>(bytes);
}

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
