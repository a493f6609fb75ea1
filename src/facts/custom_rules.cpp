#include "src/facts/custom_rules_json.hpp"

namespace vesk::facts {

Result<CustomRule> read_custom_rule_json(json::Reader& reader) { return json::read_json<CustomRule>(reader); }
Result<CustomHostSpec> read_custom_host_spec_json(json::Reader& reader) {
    return json::read_json<CustomHostSpec>(reader);
}
Result<std::optional<CustomHostSpec>> read_optional_custom_host_spec_json(json::Reader& reader) {
    return json::read_json<std::optional<CustomHostSpec>>(reader);
}

}  // namespace vesk::facts

VESK_JSON_INSTANTIATE_RECORD(vesk::facts::CustomRule);
VESK_JSON_INSTANTIATE_RECORD(vesk::facts::CustomHostSpec);
