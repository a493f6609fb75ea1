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
// The JSON field tables, readers and writers are in records_json.hpp.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/json/value.hpp"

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

// One exact suppression: one rule at one path.
struct RuleException {
    std::string rule;
    std::string path;
    std::string reason;
    friend bool operator==(const RuleException&, const RuleException&) = default;
};

// One scoped ignore: rule selectors over path patterns.
struct RuleIgnore {
    std::vector<std::string> rules;
    std::vector<std::string> paths;
    std::string reason;
    friend bool operator==(const RuleIgnore&, const RuleIgnore&) = default;
};

// Models (by glob over their relative paths) where the select-star rule accepts "*".
struct SelectStarAllow {
    std::vector<std::string> paths;
    std::string reason;
    friend bool operator==(const SelectStarAllow&, const SelectStarAllow&) = default;
};

// Per-path threshold values. For one model and one name, the last override in list
// order whose patterns match and whose map holds the name gives the value.
struct ThresholdOverride {
    std::vector<std::string> paths;
    ThresholdMap thresholds;
    std::string reason;
    friend bool operator==(const ThresholdOverride&, const ThresholdOverride&) = default;
};

// Policy of the SQL unit-test checks.
struct SqlTestPolicyConfig {
    std::string pipeline_directory = "pipelines";
    friend bool operator==(const SqlTestPolicyConfig&, const SqlTestPolicyConfig&) = default;
};

// The domain and level folders of the domain-layout checks.
struct LayoutConfig {
    std::vector<std::string> levels = {"staging", "intermediate/clean", "intermediate/enriched", "mart"};
    std::vector<std::string> domain_roots;
    friend bool operator==(const LayoutConfig&, const LayoutConfig&) = default;
};

// The four default levels, in order, and no domain roots.
inline LayoutConfig make_default_layout_config() { return LayoutConfig{}; }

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

}  // namespace vesk::config
