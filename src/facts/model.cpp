#include "src/facts/model_json.hpp"

namespace vesk::facts {

void write_declaration_list(const std::vector<Declaration>& declarations, std::string& out) {
    json::write(out, declarations);
}

json::Value model_to_value(const Model& model) { return json::to_value(model); }

}  // namespace vesk::facts

VESK_JSON_INSTANTIATE_RECORD(vesk::facts::Model);
VESK_JSON_INSTANTIATE_RECORD(vesk::facts::Declaration);
