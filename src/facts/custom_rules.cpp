/*
 * Holds the single compiled copy of both custom-rule records' JSON code.
 */
#include "src/facts/custom_rules_json.hpp"

VESK_JSON_INSTANTIATE_RECORD(vesk::facts::CustomRule);
VESK_JSON_INSTANTIATE_RECORD(vesk::facts::CustomHostSpec);
