// QVRTH001 (enum comparisons) and QVRTH002 (numeric thresholds): a literal that also
// stands in the SQL as authored was written by hand rather than taken from a
// declaration. Per comparison, QVRTH001 then QVRTH002.
//
// Every literal of the model is looked up in the authored SQL in one pass, and each
// literal and name of a SELECT is judged once; a comparison then asks whether its
// range holds a hit through running counts, so nested comparisons (a = b = c ...)
// cost nothing extra.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <cstdint>
#include <functional>
#include <vector>

#include "src/rules/_helpers/check/model_check.hpp"
#include "src/rules/analysis/select_analysis.hpp"
#include "src/rules/analysis/substring_search.hpp"
#include "src/rules/hygiene/rules.hpp"

namespace vesk::rules::checks {
namespace {

// The model's enum columns, looked up by name: a short list is searched, a longer one
// hashed once, so that a model with many enum columns and many names stays linear.
class EnumColumns {
public:
    explicit EnumColumns(const std::vector<std::string>& columns) : columns_(columns) {
        if (columns.size() <= kSearchedAtMost) return;
        // Open addressing in one array, at most half full: a lookup is one or two probes
        // into contiguous memory, where a node-based set chases a pointer per lookup.
        std::size_t room = 16;
        while (room < 2 * columns.size()) room *= 2;
        mask_ = room - 1;
        slots_.assign(room, Slot{});
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const std::uint32_t hash = hash_of(columns[i]);
            std::size_t at = hash & mask_;
            while (slots_[at].number != 0 && !is(slots_[at], hash, columns[i])) at = (at + 1) & mask_;
            if (slots_[at].number == 0) slots_[at] = Slot{hash, static_cast<std::uint32_t>(i + 1)};
        }
    }
    bool contains(std::string_view name) const {
        if (columns_.size() <= kSearchedAtMost) return std::find(columns_.begin(), columns_.end(), name) != columns_.end();
        const std::uint32_t hash = hash_of(name);
        for (std::size_t at = hash & mask_; slots_[at].number != 0; at = (at + 1) & mask_)
            if (is(slots_[at], hash, name)) return true;
        return false;
    }

private:
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t number = 0;  // the column's place plus one; 0 for an empty slot
    };
    static std::uint32_t hash_of(std::string_view name) noexcept {
        return static_cast<std::uint32_t>(std::hash<std::string_view>{}(name));
    }
    bool is(const Slot& slot, std::uint32_t hash, std::string_view name) const {
        return slot.hash == hash && columns_[slot.number - 1] == name;
    }

    static constexpr std::size_t kSearchedAtMost = 8;
    const std::vector<std::string>& columns_;
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
};

// Running counts of the entries of a list that pass a test: any(range) in O(1).
class HitCounts {
public:
    template <typename Test>
    HitCounts(std::size_t size, Test&& test) : before_(size + 1, 0) {
        for (std::size_t i = 0; i < size; ++i) before_[i + 1] = before_[i] + (test(i) ? 1 : 0);
    }
    bool any(TextRange range) const { return before_[range.end] > before_[range.begin]; }

private:
    std::vector<std::size_t> before_;
};

// Whether each literal of each SELECT occurs in the authored SQL: for SELECT i, its
// string literals from strings[i] on and its numeric literals from numbers[i] on.
struct Written {
    std::vector<bool> found;
    std::vector<std::size_t> strings, numbers;
};

Written look_up_literals(const std::vector<SelectAnalysis>& selects, std::string_view authored) {
    Written written;
    std::vector<std::string_view> needles;
    for (const SelectAnalysis& select : selects) {
        written.strings.push_back(needles.size());
        needles.insert(needles.end(), select.texts.string_literals.begin(), select.texts.string_literals.end());
        written.numbers.push_back(needles.size());
        needles.insert(needles.end(), select.texts.numeric_literals.begin(), select.texts.numeric_literals.end());
    }
    written.found = find_substrings(authored, needles);
    return written;
}

}  // namespace

Status decisions(ModelCheck& check) {
    const facts::RuleMetadata* enums = check.rule("QVRTH001");
    const facts::RuleMetadata* numbers = check.rule("QVRTH002");
    const facts::Model& model = check.model();
    const EnumColumns enum_columns(model.enum_columns);

    const std::vector<SelectAnalysis>& selects = check.selects(/*with_comparisons=*/true);
    const Written written = look_up_literals(selects, model.authored_sql);
    for (std::size_t s = 0; s < selects.size(); ++s) {
        const SelectAnalysis& select = selects[s];
        // The counts below are read only by comparisons, and the tests they run have no
        // effect of their own.
        if (select.comparisons.empty()) continue;
        const ComparisonTexts& texts = select.texts;
        // QVRTH001: an enum column is named; a member is written out by hand; an enum
        // column is normalized anywhere but where it is read straight from a source.
        const HitCounts enum_names(texts.names.size(), [&](std::size_t i) {
            return enum_columns.contains(texts.names[i].name.column);
        });
        const HitCounts written_members(texts.string_literals.size(),
                                        [&](std::size_t i) { return written.found[written.strings[s] + i]; });
        const HitCounts unnormalized(texts.names.size(), [&](std::size_t i) {
            const NameUse& use = texts.names[i];
            if (!use.is_column_reference || !enum_columns.contains(use.name.column)) return false;
            if (use.name.qualifier) return !select.source_relations.contains(*use.name.qualifier);
            return !select.single_source_relation;
        });
        // QVRTH002: a number other than 0, 1 and -1 written out by hand.
        const HitCounts written_numbers(texts.numeric_literals.size(), [&](std::size_t i) {
            const std::string& text = texts.numeric_literals[i];
            return text != "0" && text != "1" && text != "-1" && written.found[written.numbers[s] + i];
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

}  // namespace vesk::rules::checks
