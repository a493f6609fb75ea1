#include "src/rules/models/analysis.hpp"

// Placeholder bodies: the model SQL analysis is being written (rule checks, part one).
namespace vesk::rules {

std::vector<std::string> extract_macro_references(std::string_view) { return {}; }
std::optional<std::string_view> macro_function_name(const sql::Relation&) { return std::nullopt; }
bool is_simple_select(const sql::Select&) { return false; }
bool is_passthrough_select(const sql::Query&) { return false; }
std::vector<const sql::Query*> collect_queries(const sql::Query& query) { return {&query}; }
std::vector<CteSummary> summarise_ctes(sql::NodeList<const sql::Cte*>) { return {}; }
bool is_source_import_cte(const sql::Cte&) { return false; }
std::vector<std::string> collect_source_import_ctes(sql::NodeList<const sql::Cte*>) { return {}; }
std::optional<std::string> source_relation_name(const sql::Relation&, const std::set<std::string>&) {
    return std::nullopt;
}
SourceRelations collect_source_relations(const sql::Select&, const std::set<std::string>&) { return {}; }

}  // namespace vesk::rules
