#pragma once
// What every per-model rule check sees: the model's context, its one parsed query, the
// analysis computed once for all checks, and the one fault list they append to.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sql/ast.hpp"
#include "src/facts/fault.hpp"
#include "src/facts/results.hpp"
#include "src/rules/_helpers/check/support.hpp"
#include "src/rules/analysis/model_name.hpp"
#include "src/rules/analysis/queries.hpp"
#include "src/rules/analysis/select_analysis.hpp"
#include "src/rules/model_rules.hpp"
#include "src/rules/registry.hpp"

namespace vesk::rules {

// The selected-rule map read once for every built-in rule: whether it holds each code
// of kRules, and the entry it gives it. The driver builds one per evaluation (kept in
// the evaluation memo) instead of searching the map for every block of every model.
struct SelectedRuleTable {
    explicit SelectedRuleTable(const facts::SelectedRuleMap& map);

    const facts::SelectedRuleMap* map;  // the map it was read from
    std::array<bool, kRuleCount> present{};
    std::array<const facts::RuleMetadata*, kRuleCount> entries{};
};

// The state one model's checks share. Checks read everything and only append to
// `faults`; nothing reorders or removes a fault once appended.
struct ModelCheck {
    const ModelRuleContext& context;
    const sql::Query& query;                          // the model's one query
    const std::vector<std::string>& macro_references;  // of the whole query_sql, in text order
    const std::vector<CteSummary>& ctes;              // of the top-level WITH list, in order
    bool passthrough = false;                         // the model only passes one dependency through
    std::vector<facts::Fault>& faults;

    const facts::Model& model() const { return context.model; }
    // The catalogue entry of `code` when it is selected, else null.
    const facts::RuleMetadata* rule(std::string_view code) const {
        if (selected_rules != nullptr) {
            const std::size_t index = rule_index(code);
            if (index < kRuleCount) return selected_rules->entries[index];
        }
        return selected_rule(context.selected, code);
    }

    // Views of the model that several checks read, each worked out on first use and
    // then kept: the model's name and its references' names parsed by the grammar, and
    // collect_queries(query).
    const std::optional<ModelName>& model_name() {
        if (!model_name_) model_name_ = parse_model_name(model().name);
        return *model_name_;
    }
    // parse_model_name(model().references[index].ref_name).
    const std::optional<ModelName>& reference_name(std::size_t index) {
        if (reference_names_.empty()) reference_names_.resize(model().references.size());
        std::optional<std::optional<ModelName>>& parsed = reference_names_[index];
        if (!parsed) parsed = parse_model_name(model().references[index].ref_name);
        return *parsed;
    }
    const std::vector<const sql::Query*>& queries() {
        if (!queries_) queries_ = collect_queries(query);
        return *queries_;
    }
    // analyse_selects(query, queries(), with_comparisons), kept for later askers. An
    // analysis with comparisons also serves an asker that wants none: the positions,
    // FROM counts and join kinds are the same either way.
    const std::vector<SelectAnalysis>& selects(bool with_comparisons) {
        if (!selects_ || (with_comparisons && !selects_compared_)) {
            selects_ = analyse_selects(query, queries(), with_comparisons);
            selects_compared_ = with_comparisons;
        }
        return *selects_;
    }

    std::optional<std::optional<ModelName>> model_name_{};
    std::vector<std::optional<std::optional<ModelName>>> reference_names_{};
    std::optional<std::vector<const sql::Query*>> queries_{};
    std::optional<std::vector<SelectAnalysis>> selects_{};
    bool selects_compared_ = false;
    // The table of context.selected, when the driver has one; rule() reads the map without.
    const SelectedRuleTable* selected_rules = nullptr;
};

// Whether the model only passes one dependency through: exactly one reference and one
// macro call, exactly one CTE, a passthrough select, and a body that selects plainly
// from a table named exactly like that CTE. The table's name is compared as written in
// the body (quotes kept) with the CTE's name as its summary holds it (quotes removed),
// byte for byte, so "from S" does not name a CTE s. The driver computes it once; it
// gates the minimum-coverage rules.
bool is_passthrough_model(const facts::Model& model, const sql::Query& query,
                          const std::vector<std::string>& macro_references, const std::vector<CteSummary>& ctes);

}  // namespace vesk::rules
