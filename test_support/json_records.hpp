#pragma once
// A record shaped like a model's column, declared the way the record headers declare
// theirs (a second key for one field, an optional, a defaulted count): the JSON record
// tests read it in every form, and the JSON benchmark reads a request's columns with it.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/json/record.hpp"

namespace vesk::json::testing {

struct Column {
    std::string name;
    std::string type;
    std::optional<bool> nullable;
    std::uint32_t audit_count = 0;
};
constexpr auto json_record(Tag<Column>) {
    return record<Column>("Column", field("name", &Column::name, defaulted),
                          field("type", &Column::type, defaulted).also("data_type"),
                          field("nullable", &Column::nullable, defaulted),
                          field("audit_count", &Column::audit_count, defaulted));
}

}  // namespace vesk::json::testing
