#pragma once
// One finding of one rule: (code, path, line, column, message, remediation).
//
// Every key is required on every reading path; the readers check types only. Faults
// are read three ways:
//   - from text with positions: a cache file's `value` list (read_fault_json, and the
//     cache envelope reader of cache_records.hpp);
//   - from the custom host's payload, a JSON value already parsed (read_fault_list_value):
//     errors carry no position; an object cannot repeat a key (the parse kept the last
//     value); an array form longer than six elements has its six fields read and then
//     fails with "invalid length {n}, expected fewer elements in array".
// Written compactly with the six keys in declared order (the evaluation result), and
// as a JSON value with the same keys (the cache envelope, written canonically).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/record.hpp"
#include "platform/json/value.hpp"

namespace vesk::facts {

struct Fault {
    std::string code;
    std::string path;
    std::uint64_t line = 1;
    std::uint64_t column = 1;
    std::string message;
    std::string remediation;
    friend bool operator==(const Fault&, const Fault&) = default;
};

constexpr auto json_record(json::Tag<Fault>) {
    using json::field;
    using R = Fault;
    return json::record<R>("Fault",
                           field("code", &R::code, json::required),
                           field("path", &R::path, json::required),
                           field("line", &R::line, json::required),
                           field("column", &R::column, json::required),
                           field("message", &R::message, json::required),
                           field("remediation", &R::remediation, json::required));
}

// The most faults a payload reader reserves room for before reading; a longer payload
// grows the list as elements arrive, so no payload forces one large allocation.
inline constexpr std::size_t kFaultReserveLimit = 9362;

// ---- Readers --------------------------------------------------------------------

// One fault at the text reader's position (object or array form).
Result<Fault> read_fault_json(json::Reader& reader);
// A whole text holding one JSON array of faults.
Result<std::vector<Fault>> parse_fault_list(std::string_view text);

// The custom host's payload: must be an array; each element an object or an array.
// The value is handed over by the caller; its texts are copied into the faults.
Result<std::vector<Fault>> read_fault_list_value(json::Value payload);
// One fault from a parsed value (an object or an array).
Result<Fault> read_fault_value(const json::Value& value);

// The key matcher: code 0, path 1, line 2, column 3, message 4, remediation 5.
Result<std::size_t> match_fault_field(std::string_view key);

// ---- Writers --------------------------------------------------------------------

// Appends {"code":..,"path":..,"line":..,"column":..,"message":..,"remediation":..}.
void write_fault(const Fault& fault, std::string& out);
// The same six keys, in that order, as an ordered JSON object value.
json::Value fault_to_value(const Fault& fault);

}  // namespace vesk::facts
