#include "src/config/records_json.hpp"

#include "platform/toml/record_source.hpp"

namespace vesk::config {

namespace {

template <class T>
Result<T> read_toml(toml::Node value) {
    toml::RecordSource source(value);
    T out{};
    if (!json::read(source, out)) return source.take_error();
    return out;
}

}  // namespace

Result<VeskConfig> read_vesk_config_json(json::Reader& reader) { return json::read_json<VeskConfig>(reader); }
Result<CacheConfig> read_cache_config_json(json::Reader& reader) { return json::read_json<CacheConfig>(reader); }
Result<RuleException> read_rule_exception_json(json::Reader& reader) { return json::read_json<RuleException>(reader); }
Result<RuleIgnore> read_rule_ignore_json(json::Reader& reader) { return json::read_json<RuleIgnore>(reader); }
Result<SelectStarAllow> read_select_star_allow_json(json::Reader& reader) {
    return json::read_json<SelectStarAllow>(reader);
}
Result<ThresholdOverride> read_threshold_override_json(json::Reader& reader) {
    return json::read_json<ThresholdOverride>(reader);
}
Result<SqlTestPolicyConfig> read_sql_test_policy_config_json(json::Reader& reader) {
    return json::read_json<SqlTestPolicyConfig>(reader);
}
Result<LayoutConfig> read_layout_config_json(json::Reader& reader) { return json::read_json<LayoutConfig>(reader); }
Result<std::vector<RuleException>> read_rule_exception_list_json(json::Reader& reader) {
    return json::read_json<std::vector<RuleException>>(reader);
}
Result<std::vector<RuleIgnore>> read_rule_ignore_list_json(json::Reader& reader) {
    return json::read_json<std::vector<RuleIgnore>>(reader);
}
Result<std::vector<SelectStarAllow>> read_select_star_allow_list_json(json::Reader& reader) {
    return json::read_json<std::vector<SelectStarAllow>>(reader);
}
Result<std::vector<ThresholdOverride>> read_threshold_override_list_json(json::Reader& reader) {
    return json::read_json<std::vector<ThresholdOverride>>(reader);
}

Result<VeskConfig> parse_vesk_config_json(std::string_view text) { return json::parse<VeskConfig>(text); }

Result<VeskConfig> read_vesk_config_toml(toml::Node value) { return read_toml<VeskConfig>(value); }
Result<CacheConfig> read_cache_config_toml(toml::Node value) { return read_toml<CacheConfig>(value); }
Result<RuleException> read_rule_exception_toml(toml::Node value) { return read_toml<RuleException>(value); }
Result<RuleIgnore> read_rule_ignore_toml(toml::Node value) { return read_toml<RuleIgnore>(value); }
Result<SelectStarAllow> read_select_star_allow_toml(toml::Node value) { return read_toml<SelectStarAllow>(value); }
Result<ThresholdOverride> read_threshold_override_toml(toml::Node value) {
    return read_toml<ThresholdOverride>(value);
}
Result<SqlTestPolicyConfig> read_sql_test_policy_config_toml(toml::Node value) {
    return read_toml<SqlTestPolicyConfig>(value);
}
Result<LayoutConfig> read_layout_config_toml(toml::Node value) { return read_toml<LayoutConfig>(value); }
Result<std::vector<RuleException>> read_rule_exception_list_toml(toml::Node value) {
    return read_toml<std::vector<RuleException>>(value);
}
Result<std::vector<RuleIgnore>> read_rule_ignore_list_toml(toml::Node value) {
    return read_toml<std::vector<RuleIgnore>>(value);
}
Result<std::vector<SelectStarAllow>> read_select_star_allow_list_toml(toml::Node value) {
    return read_toml<std::vector<SelectStarAllow>>(value);
}
Result<std::vector<ThresholdOverride>> read_threshold_override_list_toml(toml::Node value) {
    return read_toml<std::vector<ThresholdOverride>>(value);
}
Result<std::vector<std::string>> read_string_list_toml(toml::Node value) {
    return read_toml<std::vector<std::string>>(value);
}

void write_vesk_config(const VeskConfig& config, std::string& out) { json::write(out, config); }
void write_cache_config(const CacheConfig& value, std::string& out) { json::write(out, value); }
void write_rule_exception(const RuleException& value, std::string& out) { json::write(out, value); }
void write_rule_ignore(const RuleIgnore& value, std::string& out) { json::write(out, value); }
void write_select_star_allow(const SelectStarAllow& value, std::string& out) { json::write(out, value); }
void write_threshold_override(const ThresholdOverride& value, std::string& out) { json::write(out, value); }
void write_sql_test_policy_config(const SqlTestPolicyConfig& value, std::string& out) { json::write(out, value); }
void write_layout_config(const LayoutConfig& value, std::string& out) { json::write(out, value); }

std::string vesk_config_to_json(const VeskConfig& config) {
    std::string out;
    write_vesk_config(config, out);
    return out;
}

}  // namespace vesk::config

VESK_JSON_INSTANTIATE_RECORD(vesk::config::VeskConfig);
