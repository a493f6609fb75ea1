#include "policy/canonical_json.hpp"

#include <algorithm>
#include <vector>

#include "platform/digest/sha256.hpp"
#include "platform/json/writer.hpp"

namespace vesk::policy {

json::Value canonicalize_json(const json::Value& value) {
    if (value.is_array()) {
        json::Array out;
        out.reserve(value.as_array().size());
        for (const json::Value& e : value.as_array()) out.push_back(canonicalize_json(e));
        return json::Value(std::move(out));
    }
    if (value.is_object()) {
        const json::Object& in = value.as_object();
        std::vector<const json::Member*> order;
        order.reserve(in.size());
        for (const json::Member& m : in) order.push_back(&m);
        std::sort(order.begin(), order.end(), [](const json::Member* a, const json::Member* b) { return a->key < b->key; });
        json::Object out;
        out.reserve(in.size());
        for (const json::Member* m : order) out.push_back_unique(m->key, canonicalize_json(m->value));
        return json::Value(std::move(out));
    }
    return value;
}

void write_canonical_json(std::string& out, const json::Value& value) {
    json::write_value(out, value, json::KeyOrder::Sorted);
}

PolicyResult<std::string> canonical_json(const json::Value& value) {
    std::string out;
    out.reserve(128);
    write_canonical_json(out, value);
    return out;
}

namespace {

void feed_and_clear(void* context, std::string& buffer) {
    static_cast<digest::Sha256*>(context)->update(buffer);
    buffer.clear();
}

}  // namespace

PolicyResult<std::string> fingerprint_json(const json::Value& value) {
    // The text is hashed in pieces as it is written, so a large value never has its
    // whole canonical text in memory at once.
    digest::Sha256 hasher;
    std::string buffer;
    buffer.reserve((1 << 16) + 4096);
    json::FlushSink sink{&hasher, &feed_and_clear, 1 << 16};
    json::write_value(buffer, value, json::KeyOrder::Sorted, &sink);
    hasher.update(buffer);
    return hasher.finish_hex();
}

std::string fingerprint_bytes(std::string_view bytes) {
    digest::Sha256 hasher;
    std::string buffer;
    buffer.reserve((1 << 16) + 8);
    buffer.push_back('[');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) buffer.push_back(',');
        json::write_u64(buffer, static_cast<unsigned char>(bytes[i]));
        if (buffer.size() >= (1 << 16)) {
            hasher.update(buffer);
            buffer.clear();
        }
    }
    buffer.push_back(']');
    hasher.update(buffer);
    return hasher.finish_hex();
}

PolicyError serialization_error(std::string message) { return PolicyError(error::Serialization{std::move(message)}); }

}  // namespace vesk::policy
