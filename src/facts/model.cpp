/*
 * Writers and value conversions of the model records, each handing its record to the generic JSON
 * code that follows the field tables in model_json.hpp.
 */
#include "src/facts/model_json.hpp"

namespace vesk::facts {

void write_declaration(const Declaration& declaration, std::string& out) { json::write(out, declaration); }
void write_declaration_member(const DeclarationMember& member, std::string& out) { json::write(out, member); }
void write_declaration_list(const std::vector<Declaration>& declarations, std::string& out) {
    json::write(out, declarations);
}

json::Value reference_to_value(const Reference& reference) { return json::to_value(reference); }
json::Value column_to_value(const Column& column) { return json::to_value(column); }
json::Value declaration_member_to_value(const DeclarationMember& member) { return json::to_value(member); }
json::Value declaration_to_value(const Declaration& declaration) { return json::to_value(declaration); }
json::Value model_to_value(const Model& model) { return json::to_value(model); }

}  // namespace vesk::facts

// Compiles the record code of Model and Declaration here, once, for the extern declarations at the
// end of model_json.hpp.
VESK_JSON_INSTANTIATE_RECORD(vesk::facts::Model);
VESK_JSON_INSTANTIATE_RECORD(vesk::facts::Declaration);
