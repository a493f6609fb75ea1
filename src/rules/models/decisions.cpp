// QVRTH001 (enum comparisons) and QVRTH002 (numeric thresholds): a literal that also
// stands in the SQL as authored was written by hand rather than taken from a
// declaration. Per comparison, QVRTH001 then QVRTH002.
//
// Each literal and name of a SELECT is judged once; a comparison then asks whether
// its range holds a hit through running counts, so nested comparisons (a = b = c ...)
// cost nothing extra.

#include <algorithm>
#include <string_view>
#include <vector>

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

// Running counts of the entries of a list that pass a test: hits(range) in O(1).
class HitCounts {
public:
    template <typename T, typename Test>
    HitCounts(const std::vector<T>& items, Test&& test) : before_(items.size() + 1, 0) {
        for (std::size_t i = 0; i < items.size(); ++i) before_[i + 1] = before_[i] + (test(items[i]) ? 1 : 0);
    }
    bool any(TextRange range) const { return before_[range.end] > before_[range.begin]; }

private:
    std::vector<std::size_t> before_;
};

}  // namespace

Status decisions(ModelCheck& check) {
    const facts::RuleMetadata* enums = check.rule("QVRTH001");
    const facts::RuleMetadata* numbers = check.rule("QVRTH002");
    const facts::Model& model = check.model();
    const std::vector<std::string>& enum_columns = model.enum_columns;
    const std::string_view authored = model.authored_sql;

    for (const SelectAnalysis& select : analyse_selects(check.query)) {
        const ComparisonTexts& texts = select.texts;
        // QVRTH001: an enum column is named; a member is written out by hand; an enum
        // column is normalized anywhere but where it is read straight from a source.
        const HitCounts enum_names(texts.names, [&](const NameUse& use) {
            return is_enum_column(enum_columns, use.name.column);
        });
        const HitCounts written_members(texts.string_literals, [&](const std::string& text) {
            return contains(authored, text);
        });
        const HitCounts unnormalized(texts.names, [&](const NameUse& use) {
            if (!use.is_column_reference || !is_enum_column(enum_columns, use.name.column)) return false;
            if (use.name.qualifier) return !select.source_relations.contains(*use.name.qualifier);
            return !select.single_source_relation;
        });
        // QVRTH002: a number other than 0, 1 and -1 written out by hand.
        const HitCounts written_numbers(texts.numeric_literals, [&](const std::string& text) {
            return text != "0" && text != "1" && text != "-1" && contains(authored, text);
        });

        for (const ComparisonFact& fact : select.comparisons) {
            if (enums != nullptr && enum_names.any(fact.names) &&
                (written_members.any(fact.string_literals) || unnormalized.any(fact.wrapped_operands[0]) ||
                 unnormalized.any(fact.wrapped_operands[1]) || fact.literal_inside_operand)) {
                check.faults.push_back(make_rule_fault(model, *enums, fact.position));
            }
            if (numbers != nullptr && written_numbers.any(fact.numeric_literals))
                check.faults.push_back(make_rule_fault(model, *numbers, fact.position));
        }
    }
    return {};
}

}  // namespace vesk::rules::blocks
