#pragma once
// Custom rules declared by a request beside the built-in ones, and the description of
// the custom host program that judges them.
//
// The readers check shape and types only: a code outside the custom namespace, an
// empty text, a count of 0 or a payload that is not an object all pass here and are
// judged by the engine (catalogue, QVRTX201, the custom-host step).
// The JSON field tables, readers and writers are in custom_rules_json.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/value.hpp"

namespace vesk::facts {

struct CustomRule {
    std::string code;
    std::string family;
    std::string slug;
    std::string message;
    std::string remediation;
    bool enabled_by_default = false;
    std::string implementation_fingerprint;
    std::optional<std::string> source;  // absent or null: none; an array form may end before it
    std::uint64_t source_line = 0;
    std::uint64_t source_column = 0;
    std::string owner;
    bool project_wide = false;
    std::string check_name;
    std::uint32_t test_case_count = 0;
    friend bool operator==(const CustomRule&, const CustomRule&) = default;
};

struct CustomHostSpec {
    std::string program;
    std::vector<std::string> arguments;
    std::uint64_t timeout_millis = 0;
    std::string runtime_version;
    json::Value payload;  // any JSON value, null included
    friend bool operator==(const CustomHostSpec&, const CustomHostSpec&) = default;
};

}  // namespace vesk::facts
