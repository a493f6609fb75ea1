#pragma once
// The project's policy configuration, `VeskConfig`, and its seven part records.
//
// Each record is a plain struct plus one field table (platform/json/record.hpp); the
// table gives the declared key order, which is the order of the array form, of the
// key list in "unknown field" messages and of the written object, and it is the one
// description that the JSON reader, the TOML reader and the writer all follow. Another
// record may hold a `VeskConfig` (or any part) as a field: the tables are found by
// argument-dependent lookup.
//
// Defaults. A default-constructed record is its default (`VeskConfig{}` equals
// make_default_vesk_config()). Every field of `VeskConfig` has one, taken from make_default_vesk_config()
// when its key is absent. A part record that is given is read whole, from its own
// defaults, which can differ from the configuration's: an absent `cache` leaves
// caching on (enabled true), while a given `cache` without `enabled` turns it off.
// `LayoutConfig` has no such difference: an absent `levels` inside a given `layout`
// gives the four default levels, as an absent `layout` does.
//
// Texts are kept exactly as read (no trimming or normalising); lists keep input order
// and duplicates; maps are sorted by key bytes and a key repeated in JSON keeps its
// last value; `rule_options` values are free-form JSON values kept in stored order.
// Shape and types are all the readers check: meaning is validate_config's business.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/record.hpp"
#include "platform/json/value.hpp"
#include "platform/toml/document.hpp"

namespace vesk::config {

// A sorted map from threshold name to value (`thresholds` and a threshold override's).
using ThresholdMap = std::map<std::string, std::uint32_t>;
// `rule_options`: rule code -> option name -> free-form value, sorted at both levels.
using RuleOptionMap = std::map<std::string, std::map<std::string, json::Value>>;

// The per-model result cache switch.
struct CacheConfig {
    bool enabled = false;
    bool require_cacheable = false;
    friend bool operator==(const CacheConfig&, const CacheConfig&) = default;
};
constexpr auto json_record(json::Tag<CacheConfig>) {
    using json::field;
    return json::record<CacheConfig>("CacheConfig", field("enabled", &CacheConfig::enabled, json::defaulted),
                                     field("require_cacheable", &CacheConfig::require_cacheable, json::defaulted));
}

// One exact suppression: one rule at one path.
struct RuleException {
    std::string rule;
    std::string path;
    std::string reason;
    friend bool operator==(const RuleException&, const RuleException&) = default;
};
constexpr auto json_record(json::Tag<RuleException>) {
    using json::field;
    return json::record<RuleException>("RuleException", field("rule", &RuleException::rule, json::required),
                                       field("path", &RuleException::path, json::required),
                                       field("reason", &RuleException::reason, json::required));
}

// One scoped ignore: rule selectors over path patterns.
struct RuleIgnore {
    std::vector<std::string> rules;
    std::vector<std::string> paths;
    std::string reason;
    friend bool operator==(const RuleIgnore&, const RuleIgnore&) = default;
};
constexpr auto json_record(json::Tag<RuleIgnore>) {
    using json::field;
    return json::record<RuleIgnore>("RuleIgnore", field("rules", &RuleIgnore::rules, json::required),
                                    field("paths", &RuleIgnore::paths, json::required),
                                    field("reason", &RuleIgnore::reason, json::required));
}

// Models (by glob over their relative paths) where the select-star rule accepts "*".
struct SelectStarAllow {
    std::vector<std::string> paths;
    std::string reason;
    friend bool operator==(const SelectStarAllow&, const SelectStarAllow&) = default;
};
constexpr auto json_record(json::Tag<SelectStarAllow>) {
    using json::field;
    return json::record<SelectStarAllow>("SelectStarAllow",
                                         field("paths", &SelectStarAllow::paths, json::required),
                                         field("reason", &SelectStarAllow::reason, json::required));
}

// Per-path threshold values. For one model and one name, the last override in list
// order whose patterns match and whose map holds the name gives the value.
struct ThresholdOverride {
    std::vector<std::string> paths;
    ThresholdMap thresholds;
    std::string reason;
    friend bool operator==(const ThresholdOverride&, const ThresholdOverride&) = default;
};
constexpr auto json_record(json::Tag<ThresholdOverride>) {
    using json::field;
    return json::record<ThresholdOverride>("ThresholdOverride",
                                           field("paths", &ThresholdOverride::paths, json::required),
                                           field("thresholds", &ThresholdOverride::thresholds, json::required),
                                           field("reason", &ThresholdOverride::reason, json::required));
}

// Policy of the SQL unit-test checks.
struct SqlTestPolicyConfig {
    std::string pipeline_directory = "pipelines";
    friend bool operator==(const SqlTestPolicyConfig&, const SqlTestPolicyConfig&) = default;
};
constexpr auto json_record(json::Tag<SqlTestPolicyConfig>) {
    using json::field;
    return json::record<SqlTestPolicyConfig>(
        "SqlTestPolicyConfig", field("pipeline_directory", &SqlTestPolicyConfig::pipeline_directory, json::defaulted));
}

// The domain and level folders of the domain-layout checks.
struct LayoutConfig {
    std::vector<std::string> levels = {"staging", "intermediate/clean", "intermediate/enriched", "mart"};
    std::vector<std::string> domain_roots;
    friend bool operator==(const LayoutConfig&, const LayoutConfig&) = default;
};
// The four default levels, in order, and no domain roots.
inline LayoutConfig make_default_layout_config() { return LayoutConfig{}; }
constexpr auto json_record(json::Tag<LayoutConfig>) {
    using json::field;
    return json::record<LayoutConfig>("LayoutConfig", field("levels", &LayoutConfig::levels, json::defaulted),
                                      field("domain_roots", &LayoutConfig::domain_roots, json::defaulted))
        .defaults(&make_default_layout_config);
}

// The project's policy configuration: 18 fields, every one with a default.
struct VeskConfig {
    std::vector<std::string> select;
    std::vector<std::string> ignore;
    ThresholdMap thresholds;
    std::vector<ThresholdOverride> threshold_overrides;
    RuleOptionMap rule_options;
    std::vector<RuleException> rule_exceptions;
    std::vector<RuleIgnore> rule_ignores;
    std::vector<SelectStarAllow> select_star_allow;
    std::vector<std::string> rule_paths;
    std::vector<std::string> rule_modules;
    std::vector<std::string> domains;
    std::vector<std::string> approved_source_tokens;
    std::map<std::string, std::string> retired_source_tokens;
    std::vector<std::string> cte_name_whitelist;
    std::vector<std::string> cte_name_denylist;
    SqlTestPolicyConfig sql_tests;
    LayoutConfig layout;
    CacheConfig cache{.enabled = true, .require_cacheable = false};
    friend bool operator==(const VeskConfig&, const VeskConfig&) = default;
};
// Every list and map empty, `sql_tests` with "pipelines", the default layout, and
// `cache` enabled without requiring cacheable rules.
inline VeskConfig make_default_vesk_config() { return VeskConfig{}; }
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
// Each reads one value at the reader's position (consuming exactly that value) and
// returns the record or the error text, which ends with " at line {} column {}".

Result<VeskConfig> read_vesk_config_json(json::Reader& reader);
Result<CacheConfig> read_cache_config_json(json::Reader& reader);
Result<RuleException> read_rule_exception_json(json::Reader& reader);
Result<RuleIgnore> read_rule_ignore_json(json::Reader& reader);
Result<SelectStarAllow> read_select_star_allow_json(json::Reader& reader);
Result<ThresholdOverride> read_threshold_override_json(json::Reader& reader);
Result<SqlTestPolicyConfig> read_sql_test_policy_config_json(json::Reader& reader);
Result<LayoutConfig> read_layout_config_json(json::Reader& reader);
Result<std::vector<RuleException>> read_rule_exception_list_json(json::Reader& reader);
Result<std::vector<RuleIgnore>> read_rule_ignore_list_json(json::Reader& reader);
Result<std::vector<SelectStarAllow>> read_select_star_allow_list_json(json::Reader& reader);
Result<std::vector<ThresholdOverride>> read_threshold_override_list_json(json::Reader& reader);

// A whole text holding one VeskConfig (nothing but white space may follow).
Result<VeskConfig> parse_vesk_config_json(std::string_view text);

// ---- TOML readers --------------------------------------------------------------------
// Each reads one parsed TOML value. The error is the TOML reading error's display
// form: the message and a line feed, then, for a failure below a key, "in `a.b`"
// (the keys from the given value down to the failing one) and a line feed.

Result<VeskConfig> read_vesk_config_toml(toml::Node value);
Result<CacheConfig> read_cache_config_toml(toml::Node value);
Result<RuleException> read_rule_exception_toml(toml::Node value);
Result<RuleIgnore> read_rule_ignore_toml(toml::Node value);
Result<SelectStarAllow> read_select_star_allow_toml(toml::Node value);
Result<ThresholdOverride> read_threshold_override_toml(toml::Node value);
Result<SqlTestPolicyConfig> read_sql_test_policy_config_toml(toml::Node value);
Result<LayoutConfig> read_layout_config_toml(toml::Node value);
Result<std::vector<RuleException>> read_rule_exception_list_toml(toml::Node value);
Result<std::vector<RuleIgnore>> read_rule_ignore_list_toml(toml::Node value);
Result<std::vector<SelectStarAllow>> read_select_star_allow_list_toml(toml::Node value);
Result<std::vector<ThresholdOverride>> read_threshold_override_list_toml(toml::Node value);
Result<std::vector<std::string>> read_string_list_toml(toml::Node value);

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
