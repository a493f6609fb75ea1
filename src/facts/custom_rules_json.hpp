/*
 * Maps each custom-rule record's fields to JSON keys through json::record tables, which the
 * generic readers and writers walk; the extern declarations at the end keep files that include
 * this header from compiling that code again.
 */
#pragma once
// The JSON field tables of the records in custom_rules.hpp, and their readers and writers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/record.hpp"
#include "platform/json/value.hpp"
#include "src/facts/custom_rules.hpp"

namespace vesk::facts {

// Only code, family, slug, message, remediation and implementation_fingerprint must be present;
// every other key may be left out and keeps the struct's default (false, 0, empty text, or no
// source).
constexpr auto json_record(json::Tag<CustomRule>) {
    using json::field;
    using R = CustomRule;
    return json::record<R>("CustomRule",
                           field("code", &R::code, json::required),
                           field("family", &R::family, json::required),
                           field("slug", &R::slug, json::required),
                           field("message", &R::message, json::required),
                           field("remediation", &R::remediation, json::required),
                           field("enabled_by_default", &R::enabled_by_default, json::defaulted),
                           field("implementation_fingerprint", &R::implementation_fingerprint, json::required),
                           field("source", &R::source, json::defaulted),
                           field("source_line", &R::source_line, json::defaulted),
                           field("source_column", &R::source_column, json::defaulted),
                           field("owner", &R::owner, json::defaulted),
                           field("project_wide", &R::project_wide, json::defaulted),
                           field("check_name", &R::check_name, json::defaulted),
                           field("test_case_count", &R::test_case_count, json::defaulted));
}

// All five keys must be present; payload is held as a json::Value, so any JSON value, null
// included, passes here.
constexpr auto json_record(json::Tag<CustomHostSpec>) {
    using json::field;
    using R = CustomHostSpec;
    return json::record<R>("CustomHostSpec",
                           field("program", &R::program, json::required),
                           field("arguments", &R::arguments, json::required),
                           field("timeout_millis", &R::timeout_millis, json::required),
                           field("runtime_version", &R::runtime_version, json::required),
                           field("payload", &R::payload, json::required));
}

}  // namespace vesk::facts

// Compiled once, in src/facts/custom_rules.cpp.
VESK_JSON_EXTERN_RECORD(vesk::facts::CustomRule);
// Each record declared extern here is instantiated in custom_rules.cpp, so a record added to this
// header needs a matching line there.
VESK_JSON_EXTERN_RECORD(vesk::facts::CustomHostSpec);
