#pragma once
// Canonical JSON and fingerprints: the one stable text of a JSON value (compact, object
// keys in ascending bytewise order at every depth) and the lower-case hexadecimal
// SHA-256 of that text. Everything stored or compared by content goes through here.

#include <string>
#include <string_view>

#include "platform/json/record.hpp"
#include "platform/json/value.hpp"
#include "policy/errors.hpp"

namespace vesk::policy {

// The canonical form of `value`: a new value whose objects hold their keys in
// ascending bytewise order (a key that is a prefix of another first), at every depth.
json::Value canonicalize_json(const json::Value& value);

// Appends the canonical JSON text of `value`. Cannot fail.
void write_canonical_json(std::string& out, const json::Value& value);

// The canonical JSON text of a value, or of any record with a JSON table (turned into
// a value first). The Serialization error is kept for values that cannot be
// represented; no value of this system produces one.
PolicyResult<std::string> canonical_json(const json::Value& value);
template <class T>
PolicyResult<std::string> canonical_json(const T& record) {
    return canonical_json(json::to_value(record));
}

// The fingerprint (64 lower-case hexadecimal digits) of the canonical JSON text.
PolicyResult<std::string> fingerprint_json(const json::Value& value);
template <class T>
PolicyResult<std::string> fingerprint_json(const T& record) {
    return fingerprint_json(json::to_value(record));
}

// The fingerprint of a byte sequence: the SHA-256 of the canonical JSON of the array
// of its byte values ("[97,98,99]" for the bytes of "abc"), not of the bytes themselves.
std::string fingerprint_bytes(std::string_view bytes);

// The Serialization error carrying a JSON writer's message.
PolicyError serialization_error(std::string message);

}  // namespace vesk::policy
