#include "src/facts/cache_records_json.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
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
        Text identity;
        if (!literal(R"({"identity":)") || !text(identity) || !literal(R"(,"schema":)") || !number(schema, 9) ||
            !literal(R"(,"value":[)"))
            return std::nullopt;
        decode(identity, envelope.identity);
        envelope.schema = static_cast<std::uint32_t>(schema);
        // A written fault takes well over 96 bytes.
        envelope.value.reserve(std::min(static_cast<std::size_t>(end_ - p_) / 96, kFaultReserveLimit));
        if (!faults(envelope.value)) return std::nullopt;
        return envelope;
    }

    // Whether the text is an envelope of this schema stored under `identity`, its faults
    // then appended to `out`; none when it is not in the written form. `out` keeps only
    // what it held unless the answer is yes.
    std::optional<bool> read_into(std::string_view identity, std::vector<Fault>& out) {
        Text stored;
        std::uint64_t schema = 0;
        if (!literal(R"({"identity":)") || !text(stored)) return std::nullopt;
        // The identity comes first, and a file stored under another is a miss however the
        // rest reads (the general reader would give it that identity too, or fail: a key
        // cannot repeat), so its faults are not read. A key's digits need no escapes.
        if (stored.escapes == 0 ? std::string_view(stored.begin, stored.size()) != identity
                                : decoded(stored) != identity)
            return false;
        if (!literal(R"(,"schema":)") || !number(schema, 9) || !literal(R"(,"value":[)")) return std::nullopt;
        if (schema != kCacheEnvelopeSchema) return false;
        const std::size_t before = out.size();
        if (!faults(out)) {
            out.erase(out.begin() + static_cast<std::ptrdiff_t>(before), out.end());
            return std::nullopt;
        }
        return true;
    }

private:
    // A string's text between its quotes, and how many escapes it holds.
    struct Text {
        const char* begin = nullptr;
        const char* end = nullptr;
        std::size_t escapes = 0;
        std::size_t size() const noexcept { return static_cast<std::size_t>(end - begin); }
    };

    // The value list after its "[" to the envelope's end, each fault appended to `out`.
    bool faults(std::vector<Fault>& out) {
        if (!literal("]")) {
            for (;;) {
                Fault& fault = out.emplace_back();
                if (!literal(R"({"code":)") || !string(fault.code) || !literal(R"(,"column":)") ||
                    !number(fault.column, 18) || !literal(R"(,"line":)") || !number(fault.line, 18) ||
                    !literal(R"(,"message":)") || !string(fault.message) || !literal(R"(,"path":)") ||
                    !string(fault.path) || !literal(R"(,"remediation":)") || !string(fault.remediation) ||
                    !literal("}"))
                    return false;
                if (literal("]")) break;
                if (!literal(",")) return false;
            }
        }
        return literal("}") && p_ == end_;
    }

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

    // Two passes: text finds the closing quote and checks the escapes, decode copies
    // into room sized once (the escapes only shorten it).
    bool string(std::string& out) {
        Text found;
        if (!text(found)) return false;
        decode(found, out);
        return true;
    }

    bool text(Text& out) noexcept {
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
        out = {start, at, escapes};
        p_ = at + 1;
        return true;
    }

    static void decode(const Text& text, std::string& out) {
        if (text.escapes == 0) {
            out.assign(text.begin, text.size());
            return;
        }
        out.resize(text.size() - text.escapes);
        char* to = out.data();
        for (const char* from = text.begin; from < text.end;) {
            const char* stop =
                static_cast<const char*>(std::memchr(from, '\\', static_cast<std::size_t>(text.end - from)));
            if (stop == nullptr) stop = text.end;
            std::memcpy(to, from, static_cast<std::size_t>(stop - from));
            to += stop - from;
            if (stop == text.end) break;
            *to++ = unescaped(stop[1]);
            from = stop + 2;
        }
    }

    static std::string decoded(const Text& text) {
        std::string out;
        decode(text, out);
        return out;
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

bool append_envelope_faults(std::string_view bytes, std::string_view identity, std::vector<Fault>& faults) {
    if (const std::optional<bool> written = WrittenEnvelopeReader(bytes).read_into(identity, faults)) return *written;
    Result<CacheEnvelope> envelope = json::parse<CacheEnvelope>(bytes);
    if (!envelope.ok() || envelope->schema != kCacheEnvelopeSchema || envelope->identity != identity) return false;
    if (faults.empty()) faults = std::move(envelope->value);
    else
        faults.insert(faults.end(), std::make_move_iterator(envelope->value.begin()),
                      std::make_move_iterator(envelope->value.end()));
    return true;
}

json::Value cache_envelope_to_value(const CacheEnvelope& envelope) { return json::to_value(envelope); }

policy::PolicyResult<std::string> cache_envelope_text(const CacheEnvelope& envelope) {
    return policy::canonical_json(cache_envelope_to_value(envelope));
}

json::Value analysis_batch_to_value(const AnalysisBatchRequest& batch) { return json::to_value(batch); }
json::Value runtime_identity_to_value(const RuntimeIdentity& identity) { return json::to_value(identity); }
json::Value analysis_input_to_value(const AnalysisInput& input) { return json::to_value(input); }

}  // namespace vesk::facts
