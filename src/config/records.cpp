/*
 * Compiles the readers and writers declared in records_json.hpp, each a thin call into the generic
 * record code driven by the field tables. The TOML reader wraps a node in a RecordSource and runs
 * the same json::read as the JSON path, so both formats follow one table.
 */
#include "src/config/records_json.hpp"

#include "platform/toml/record_source.hpp"

namespace vesk::config {

namespace {

template <class T>
Result<T> read_toml(toml::Node value) {
    toml::RecordSource source(value);
    T out{};
    // json::read only reports false; the message stays in the source, so take_error is what turns
    // it into the result.
    if (!json::read(source, out)) return source.take_error();
    return out;
}

}  // namespace

Result<VeskConfig> read_vesk_config_json(json::Reader& reader) { return json::read_json<VeskConfig>(reader); }

Result<VeskConfig> parse_vesk_config_json(std::string_view text) { return json::parse<VeskConfig>(text); }

Result<VeskConfig> read_vesk_config_toml(toml::Node value) { return read_toml<VeskConfig>(value); }

void write_vesk_config(const VeskConfig& config, std::string& out) { json::write(out, config); }
void write_cache_config(const CacheConfig& value, std::string& out) { json::write(out, value); }
void write_rule_exception(const RuleException& value, std::string& out) { json::write(out, value); }
void write_rule_ignore(const RuleIgnore& value, std::string& out) { json::write(out, value); }
void write_select_star_allow(const SelectStarAllow& value, std::string& out) { json::write(out, value); }
void write_threshold_override(const ThresholdOverride& value, std::string& out) { json::write(out, value); }
void write_sql_test_policy_config(const SqlTestPolicyConfig& value, std::string& out) { json::write(out, value); }
void write_layout_config(const LayoutConfig& value, std::string& out) { json::write(out, value); }

// The writers append, so a fresh string yields exactly one configuration's text.
std::string vesk_config_to_json(const VeskConfig& config) {
    std::string out;
    write_vesk_config(config, out);
    return out;
}

}  // namespace vesk::config

// The one instantiation matching the header's extern declaration.
VESK_JSON_INSTANTIATE_RECORD(vesk::config::VeskConfig);
