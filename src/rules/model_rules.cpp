// The frame of the rule checks: the threshold overrides compiled once per evaluation,
// and the per-model driver (parse, analyse once, run the blocks in their fixed order,
// then the rules that run with the first model). Both lists derive from the registry.

#include "src/rules/model_rules.hpp"

#include <array>
#include <memory>
#include <optional>

#include "platform/base/echo.hpp"
#include "sql/parser.hpp"
#include "src/config/validate.hpp"
#include "src/rules/_helpers/check/model_check.hpp"
#include "src/rules/analysis/queries.hpp"
#include "src/rules/registry.hpp"

namespace vesk::rules {
namespace {

Result<ThresholdOverrideMatcher> build_threshold_override(const config::ThresholdOverride& entry,
                                                          const std::vector<glob::Glob>& globs) {
    VESK_TRY_ASSIGN(glob::GlobSet paths, glob::GlobSet::build(globs));
    return ThresholdOverrideMatcher{std::move(paths), entry.thresholds};
}

Result<ThresholdOverrideMatcher> compile_threshold_override(const config::ThresholdOverride& entry) {
    std::vector<glob::Glob> globs;
    globs.reserve(entry.paths.size());
    for (const std::string& pattern : entry.paths) {
        auto compiled = glob::Glob::compile(pattern, config::kModelPathGlobOptions);
        if (!compiled.ok()) return std::move(compiled).take_error();
        globs.push_back(std::move(compiled).value());
    }
    return build_threshold_override(entry, globs);
}

// A block: consecutive per-model rules of one family that share a check. It runs when
// any of its codes is selected and its gate is open.
struct Block {
    std::array<std::size_t, 3> rules;  // its codes' indexes in kRules; unused entries hold kRuleCount
    Gate gate;
    EachModelCheckFn run;
};

constexpr bool continues_block(const Rule& previous, const Rule& rule) {
    return previous.runs == RunsWith::EachModel && rule.runs == RunsWith::EachModel &&
           previous.each_model == rule.each_model;
}

constexpr std::size_t kBlockCount = [] {
    std::size_t count = 0;
    for (std::size_t i = 0; i < kRules.size(); ++i)
        if (kRules[i].runs == RunsWith::EachModel && (i == 0 || !continues_block(kRules[i - 1], kRules[i]))) ++count;
    return count;
}();

// Every per-model block, in the one order their faults are listed in.
constexpr std::array<Block, kBlockCount> kBlocks = [] {
    std::array<Block, kBlockCount> blocks{};
    std::size_t at = 0;
    std::size_t in_block = 0;
    for (std::size_t i = 0; i < kRules.size(); ++i) {
        const Rule& rule = kRules[i];
        if (rule.runs != RunsWith::EachModel) continue;
        if (i > 0 && continues_block(kRules[i - 1], rule)) {
            // A block is one check under one gate, of at most three codes.
            if (in_block == 3 || blocks[at - 1].gate != rule.gate) throw "a block must keep one gate and three codes";
            blocks[at - 1].rules[in_block++] = i;
            continue;
        }
        blocks[at++] = Block{{i, kRuleCount, kRuleCount}, rule.gate, rule.each_model};
        in_block = 1;
    }
    return blocks;
}();

bool any_selected(const Block& block, const SelectedRuleTable& selected) {
    for (std::size_t rule : block.rules)
        if (rule < kRuleCount && selected.present[rule]) return true;
    return false;
}

// The evaluation's table of the selected rules, built by the first model that asks
// (or for this model alone, without a memo).
const SelectedRuleTable& selected_rule_table(const ModelRuleContext& context,
                                             std::optional<SelectedRuleTable>& local) {
    EvaluationMemo* memo = context.memo;
    if (memo == nullptr) return local.emplace(context.selected);
    if (!memo->selected_rules || memo->selected_rules->map != &context.selected)
        memo->selected_rules = std::make_shared<const SelectedRuleTable>(context.selected);
    return *memo->selected_rules;
}

bool gate_open(Gate gate, const ModelCheck& check) {
    switch (gate) {
        case Gate::Always: return true;
        case Gate::NotPassthrough: return !check.passthrough;
    }
    return false;
}

// The rules that run with the first model, after its blocks.
void run_first_model_rules(const ModelRuleContext& context, std::vector<facts::Fault>& faults) {
    if (!context.run_project_rules) return;
    for (const Rule& rule : kFirstModelRules)
        if (const facts::RuleMetadata* entry = selected_rule(context.selected, rule.code))
            rule.first_model(context, *entry, faults);
}

std::string parse_failure(std::string_view relative_path, std::string_view cause) {
    std::string message = "could not parse ";
    append_echo(message, relative_path);
    message += " for vesk: ";
    message += cause;
    return message;
}

}  // namespace

Result<std::vector<ThresholdOverrideMatcher>> compile_threshold_overrides(
    const std::vector<config::ThresholdOverride>& overrides) {
    std::vector<ThresholdOverrideMatcher> matchers;
    matchers.reserve(overrides.size());
    for (const config::ThresholdOverride& entry : overrides) {
        VESK_TRY_ASSIGN(ThresholdOverrideMatcher matcher, compile_threshold_override(entry));
        matchers.push_back(std::move(matcher));
    }
    return matchers;
}

Result<std::vector<ThresholdOverrideMatcher>> build_threshold_overrides(
    const std::vector<config::ThresholdOverride>& overrides, const config::ThresholdOverrideGlobs& globs) {
    std::vector<ThresholdOverrideMatcher> matchers;
    matchers.reserve(overrides.size());
    for (std::size_t i = 0; i < overrides.size() && i < globs.size(); ++i) {
        VESK_TRY_ASSIGN(ThresholdOverrideMatcher matcher, build_threshold_override(overrides[i], globs[i]));
        matchers.push_back(std::move(matcher));
    }
    return matchers;
}

Result<std::vector<facts::Fault>> evaluate_model_rules(const ModelRuleContext& context) {
    const facts::Model& model = context.model;
    // Parsing comes before every rule: a model whose SQL cannot be used fails the
    // evaluation whatever is selected.
    auto tree = sql::parse(model.query_sql);
    if (!tree.ok()) return make_error(parse_failure(model.relative_path, tree.error()));
    const auto statements = tree->statements();
    if (statements.size() != 1) return make_error(parse_failure(model.relative_path, "expected one statement"));
    if (!statements[0]->is_query()) return make_error(parse_failure(model.relative_path, "expected a query"));
    const sql::Query& query = *statements[0]->query;

    // The analysis every block shares, computed once.
    const std::vector<std::string> macro_references = extract_macro_references(model.query_sql);
    const std::vector<CteSummary> ctes =
        query.with != nullptr ? summarise_ctes(query.with->ctes, model.query_sql) : std::vector<CteSummary>{};
    std::vector<facts::Fault> faults;
    ModelCheck check{context, query, macro_references, ctes,
                     is_passthrough_model(model, query, macro_references, ctes), faults};
    std::optional<SelectedRuleTable> local_table;
    const SelectedRuleTable& selected = selected_rule_table(context, local_table);
    check.selected_rules = &selected;

    for (const Block& block : kBlocks) {
        if (!any_selected(block, selected) || !gate_open(block.gate, check)) continue;
        VESK_TRY_STATUS(block.run(check));
    }
    run_first_model_rules(context, faults);
    return faults;
}

bool is_project_wide_model_fault(const facts::Fault& fault) {
    for (const Rule& rule : kFirstModelRules)
        if (fault.code == rule.code) return true;
    return false;
}

std::vector<facts::Fault> evaluate_project_wide_model_rules(const ModelRuleContext& context) {
    std::vector<facts::Fault> faults;
    run_first_model_rules(context, faults);
    return faults;
}

}  // namespace vesk::rules
