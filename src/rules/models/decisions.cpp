// QVRTH001 (enum comparisons) and QVRTH002 (numeric thresholds): a literal that also
// stands in the SQL as authored was written by hand rather than taken from a
// declaration. Per comparison, QVRTH001 then QVRTH002.

#include <algorithm>
#include <string_view>

#include "src/rules/models/blocks.hpp"
#include "src/rules/models/select_analysis.hpp"

namespace vesk::rules::blocks {
namespace {

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

bool is_enum_column(const std::vector<std::string>& enum_columns, std::string_view name) {
    return std::find(enum_columns.begin(), enum_columns.end(), name) != enum_columns.end();
}

bool violates_enum_rule(const ComparisonFact& fact, const facts::Model& model) {
    const std::vector<std::string>& enum_columns = model.enum_columns;
    const bool enum_comparison = std::any_of(fact.identifiers.begin(), fact.identifiers.end(),
                                             [&](const std::string& name) { return is_enum_column(enum_columns, name); });
    if (!enum_comparison) return false;
    const bool written_member = std::any_of(fact.string_literals.begin(), fact.string_literals.end(),
                                            [&](const std::string& text) { return contains(model.authored_sql, text); });
    if (written_member) return true;
    // An enum column may be normalized only where it is read straight from a source.
    for (const ColumnReference& reference : fact.wrapped_column_references) {
        if (!is_enum_column(enum_columns, reference.column)) continue;
        if (reference.qualifier) {
            if (!fact.source_relations.contains(*reference.qualifier)) return true;
        } else if (!fact.single_source_relation) {
            return true;
        }
    }
    return fact.literal_inside_operand;
}

bool violates_numeric_rule(const ComparisonFact& fact, const facts::Model& model) {
    for (const std::string& number : fact.numeric_literals) {
        if (number == "0" || number == "1" || number == "-1") continue;
        if (contains(model.authored_sql, number)) return true;
    }
    return false;
}

}  // namespace

Status decisions(ModelCheck& check) {
    const facts::RuleMetadata* enums = check.rule("QVRTH001");
    const facts::RuleMetadata* numbers = check.rule("QVRTH002");
    const facts::Model& model = check.model();
    for (const SelectAnalysis& select : analyse_selects(check.query)) {
        for (const ComparisonFact& fact : select.comparisons) {
            if (enums != nullptr && violates_enum_rule(fact, model))
                check.faults.push_back(make_rule_fault(model, *enums, fact.position));
            if (numbers != nullptr && violates_numeric_rule(fact, model))
                check.faults.push_back(make_rule_fault(model, *numbers, fact.position));
        }
    }
    return {};
}

}  // namespace vesk::rules::blocks
