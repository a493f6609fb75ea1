#pragma once
// The JSON field tables of the records in records.hpp, and their readers and writers.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/record.hpp"
#include "platform/json/value.hpp"
#include "platform/toml/document.hpp"
#include "src/config/records.hpp"

namespace vesk::config {

constexpr auto json_record(json::Tag<CacheConfig>) {
    using json::field;
    return json::record<CacheConfig>("CacheConfig", field("enabled", &CacheConfig::enabled, json::defaulted),
                                     field("require_cacheable", &CacheConfig::require_cacheable, json::defaulted));
}
constexpr auto json_record(json::Tag<RuleException>) {
    using json::field;
    return json::record<RuleException>("RuleException", field("rule", &RuleException::rule, json::required),
                                       field("path", &RuleException::path, json::required),
                                       field("reason", &RuleException::reason, json::required));
}
constexpr auto json_record(json::Tag<RuleIgnore>) {
    using json::field;
    return json::record<RuleIgnore>("RuleIgnore", field("rules", &RuleIgnore::rules, json::required),
                                    field("paths", &RuleIgnore::paths, json::required),
                                    field("reason", &RuleIgnore::reason, json::required));
}
constexpr auto json_record(json::Tag<SelectStarAllow>) {
    using json::field;
    return json::record<SelectStarAllow>("SelectStarAllow",
                                         field("paths", &SelectStarAllow::paths, json::required),
                                         field("reason", &SelectStarAllow::reason, json::required));
}
constexpr auto json_record(json::Tag<ThresholdOverride>) {
    using json::field;
    return json::record<ThresholdOverride>("ThresholdOverride",
                                           field("paths", &ThresholdOverride::paths, json::required),
                                           field("thresholds", &ThresholdOverride::thresholds, json::required),
                                           field("reason", &ThresholdOverride::reason, json::required));
}
constexpr auto json_record(json::Tag<SqlTestPolicyConfig>) {
    using json::field;
    return json::record<SqlTestPolicyConfig>(
        "SqlTestPolicyConfig", field("pipeline_directory", &SqlTestPolicyConfig::pipeline_directory, json::defaulted));
}
constexpr auto json_record(json::Tag<LayoutConfig>) {
    using json::field;
    return json::record<LayoutConfig>("LayoutConfig", field("levels", &LayoutConfig::levels, json::defaulted),
                                      field("domain_roots", &LayoutConfig::domain_roots, json::defaulted))
        .defaults(&make_default_layout_config);
}
constexpr auto json_record(json::Tag<VeskConfig>) {
    using json::field;
    using json::defaulted;
    using C = VeskConfig;
    return json::record<C>("VeskConfig", field("select", &C::select, defaulted),
                           field("ignore", &C::ignore, defaulted), field("thresholds", &C::thresholds, defaulted),
                           field("threshold_overrides", &C::threshold_overrides, defaulted),
                           field("rule_options", &C::rule_options, defaulted),
                           field("rule_exceptions", &C::rule_exceptions, defaulted),
                           field("rule_ignores", &C::rule_ignores, defaulted),
                           field("select_star_allow", &C::select_star_allow, defaulted),
                           field("rule_paths", &C::rule_paths, defaulted),
                           field("rule_modules", &C::rule_modules, defaulted),
                           field("domains", &C::domains, defaulted),
                           field("approved_source_tokens", &C::approved_source_tokens, defaulted),
                           field("retired_source_tokens", &C::retired_source_tokens, defaulted),
                           field("cte_name_whitelist", &C::cte_name_whitelist, defaulted),
                           field("cte_name_denylist", &C::cte_name_denylist, defaulted),
                           field("sql_tests", &C::sql_tests, defaulted), field("layout", &C::layout, defaulted),
                           field("cache", &C::cache, defaulted))
        .defaults(&make_default_vesk_config);
}

// ---- JSON readers --------------------------------------------------------------------
// Each returns the record or the error text, which ends with " at line {} column {}".

// One configuration at the reader's position, consuming exactly that value.
Result<VeskConfig> read_vesk_config_json(json::Reader& reader);

// A whole text holding one VeskConfig (nothing but white space may follow).
Result<VeskConfig> parse_vesk_config_json(std::string_view text);

// ---- TOML reader ---------------------------------------------------------------------
// Reads one parsed TOML value, the project file's `vesk` table. The error is the TOML
// reading error's display form: the message and a line feed, then, for a failure below
// a key, "in `a.b`" (the keys from the given value down to the failing one) and a line
// feed.

Result<VeskConfig> read_vesk_config_toml(toml::Node value);

// ---- Writers -------------------------------------------------------------------------
// Compact JSON appended to `out`: keys in declared order, every field written, maps in
// key order, free-form values in stored order. They cannot fail. The bytes of
// write_vesk_config are part of the ruleset fingerprint and so of every cache identity.

void write_vesk_config(const VeskConfig& config, std::string& out);
void write_cache_config(const CacheConfig& value, std::string& out);
void write_rule_exception(const RuleException& value, std::string& out);
void write_rule_ignore(const RuleIgnore& value, std::string& out);
void write_select_star_allow(const SelectStarAllow& value, std::string& out);
void write_threshold_override(const ThresholdOverride& value, std::string& out);
void write_sql_test_policy_config(const SqlTestPolicyConfig& value, std::string& out);
void write_layout_config(const LayoutConfig& value, std::string& out);

// The written text of a whole configuration.
std::string vesk_config_to_json(const VeskConfig& config);

}  // namespace vesk::config

// Compiled once, in src/config/records.cpp.
VESK_JSON_EXTERN_RECORD(vesk::config::VeskConfig);
