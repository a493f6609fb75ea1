#pragma once
// ==== PLACEHOLDER: stands in for src/config's VeskConfig until that library lands ====
//
// The evaluation and rule-resolution requests carry the project configuration under
// their `config` key. The real record (18 keys, its part records, its strict reader,
// default and writer) belongs to src/config. Until it exists this minimal stand-in
// keeps the request records whole:
//   - it is read as any JSON object or array and held as that value (so a `config`
//     given as null, a number, a text or a boolean fails with "invalid type: {},
//     expected struct VeskConfig", as the real reader fails);
//   - its default is the empty object;
//   - it is written back as the value it holds.
// It does NOT check keys, fill defaults or validate anything.
//
// To finish: delete this file, include src/config's header from request.hpp in its
// place, and drop the json::Codec specialisation below (the real record has its own
// table). The names match the real library's, so no other line needs to change.

#include <string>

#include "platform/json/record.hpp"

namespace vesk::config {

struct VeskConfig {
    json::Value value = json::Value::object();
    friend bool operator==(const VeskConfig&, const VeskConfig&) = default;
};

inline VeskConfig make_default_vesk_config() { return VeskConfig{}; }

inline void write_vesk_config(const VeskConfig& config, std::string& out) { json::write_value(out, config.value); }

}  // namespace vesk::config

namespace vesk::json {

template <>
struct Codec<config::VeskConfig> {
    template <Source S>
    static bool read(S& s, config::VeskConfig& out) {
        if (!s.read_value(out.value)) return false;
        if (out.value.is_object() || out.value.is_array()) return true;
        return s.fail_value(invalid_type(describe_value(out.value), "struct VeskConfig"));
    }
    static void write(std::string& out, const config::VeskConfig& v) { write_value(out, v.value); }
    static Value to_value(const config::VeskConfig& v) { return v.value; }
};

}  // namespace vesk::json
