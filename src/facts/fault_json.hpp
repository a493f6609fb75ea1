#pragma once
// The JSON field tables of the records in fault.hpp, and their readers and writers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/record.hpp"
#include "platform/json/value.hpp"
#include "src/facts/fault.hpp"

namespace vesk::facts {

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

// ---- Readers --------------------------------------------------------------------

// The custom host's payload: must be an array; each element an object or an array.
// The value is handed over by the caller; its texts are copied into the faults.
Result<std::vector<Fault>> read_fault_list_value(json::Value payload);

// The key matcher: code 0, path 1, line 2, column 3, message 4, remediation 5.
Result<std::size_t> match_fault_field(std::string_view key);

// ---- Writers --------------------------------------------------------------------

// Appends {"code":..,"path":..,"line":..,"column":..,"message":..,"remediation":..}.
void write_fault(const Fault& fault, std::string& out);

// The same six keys, in that order, as an ordered JSON object value.
json::Value fault_to_value(const Fault& fault);

}  // namespace vesk::facts
