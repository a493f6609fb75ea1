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

// The custom host's payload: must be an array; each element an object or an array.
// The value is handed over by the caller; its texts are copied into the faults.
Result<std::vector<Fault>> read_fault_list_value(json::Value payload);

}  // namespace vesk::facts
