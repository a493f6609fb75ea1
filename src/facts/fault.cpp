/*
 * Reads the custom host's fault list from a parsed JSON value; writing, key matching and value
 * conversion go through Fault's field table.
 */
#include "src/facts/fault_json.hpp"

#include <algorithm>

namespace vesk::facts {

Result<std::vector<Fault>> read_fault_list_value(json::Value payload) {
    if (!payload.is_array()) return make_error(json::invalid_type(json::describe_value(payload), json::expect::sequence));
    json::Array& elements = payload.as_array();
    std::vector<Fault> faults;
    // Capped: 20000 elements reserve 9362 faults, then the list grows.
    faults.reserve(std::min(elements.size(), kFaultReserveLimit));
    for (const json::Value& element : elements) {
        json::ValueSource source(element);
        Fault fault;
        // The first element that fails ends the read with its error; faults already read are
        // dropped.
        if (!json::read(source, fault)) return source.take_error();
        faults.push_back(std::move(fault));
    }
    return faults;
}

Result<std::size_t> match_fault_field(std::string_view key) { return json::match_field<Fault>(key); }

void write_fault(const Fault& fault, std::string& out) { json::write(out, fault); }

json::Value fault_to_value(const Fault& fault) { return json::to_value(fault); }

}  // namespace vesk::facts
