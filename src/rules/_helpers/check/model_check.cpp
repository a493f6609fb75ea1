/*
 * Builds a per-evaluation lookup table of the selected rules, decides whether a model only passes
 * one dependency through, and makes faults. Model faults take the rule's code and the model's
 * relative path, plus a position when one is given. Path-level faults are pinned to the file's
 * first line and column.
 */
#include "src/rules/_helpers/check/model_check.hpp"

#include "sql/render.hpp"

namespace vesk::rules {

SelectedRuleTable::SelectedRuleTable(const facts::SelectedRuleMap& map) : map(&map) {
    // Slot i follows kRules order. A code missing from the map leaves present[i] false and
    // entries[i] null, and ModelCheck::rule relies on that.
    for (std::size_t i = 0; i < kRules.size(); ++i) {
        const auto found = map.find(kRules[i].code);
        if (found == map.end()) continue;
        present[i] = true;
        entries[i] = found->second;
    }
}

bool is_passthrough_model(const facts::Model& model, const sql::Query& query,
                          const std::vector<std::string>& macro_references, const std::vector<CteSummary>& ctes) {
    // Count checks run first, so most models are rejected before the query tree is walked.
    if (model.references.size() != 1 || macro_references.size() != 1) return false;
    if (ctes.size() != 1 || !ctes[0].passthrough) return false;
    // Pipe operators after the body filter, aggregate or join: logic of the model's own.
    if (!query.pipes.empty()) return false;
    const auto* select = query.body->as<sql::Select>();
    if (select == nullptr || select->from.size() != 1 || !select->from[0]->joins.empty()) return false;
    const auto* table = select->from[0]->relation->as<sql::TableRelation>();
    if (table == nullptr || table->has_args) return false;
    // render_name keeps the body's quotes, so a quoted or differently cased name never equals the
    // CTE's stored name.
    if (sql::render_name(table->name) != ctes[0].name) return false;
    return is_simple_select(*select);
}

facts::Fault make_rule_fault(const facts::Model& model, const facts::RuleMetadata& rule,
                             std::optional<Position> position) {
    // With no position, the fault takes a default-constructed Position's line and column.
    const Position at = position.value_or(Position{});
    return facts::Fault{rule.code, model.relative_path, at.line, at.column, rule.message, rule.remediation};
}

facts::Fault make_rule_fault_with_message(const facts::Model& model, const facts::RuleMetadata& rule,
                                          std::optional<Position> position, std::string message,
                                          std::optional<std::string> remediation) {
    // Built with its own texts: the catalogue's message is not copied only to be replaced.
    const Position at = position.value_or(Position{});
    return facts::Fault{rule.code, model.relative_path, at.line, at.column, std::move(message),
                        remediation ? std::move(*remediation) : rule.remediation};
}

facts::Fault make_fault(const facts::RuleMetadata& rule, std::string_view path, std::string message,
                        std::string remediation) {
    return facts::Fault{rule.code, std::string(path), 1, 1, std::move(message), std::move(remediation)};
}

}  // namespace vesk::rules
