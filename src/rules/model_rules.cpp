// The frame of the rule checks: the threshold overrides compiled once per evaluation,
// and the per-model driver (parse, analyse once, run the blocks in their fixed order).

#include "src/rules/model_rules.hpp"

#include <array>

#include "sql/parser.hpp"
#include "sql/render.hpp"
#include "src/config/validate.hpp"
#include "src/rules/_helpers/evaluation/model_check.hpp"
#include "src/rules/models/analysis.hpp"
#include "src/rules/models/blocks.hpp"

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

enum class Gate { Always, NotPassthrough, ProjectRules };

struct Block {
    std::array<std::string_view, 3> codes;  // the block runs when any of them is selected
    Gate gate;
    Status (*run)(ModelCheck&);
};

// Every per-model block, in the one order their faults are listed in.
constexpr Block kBlocks[] = {
    {{"QVRTS000"}, Gate::Always, blocks::s000_commented_code},
    {{"QVRTS001"}, Gate::Always, blocks::s001},
    {{"QVRTS002"}, Gate::Always, blocks::s002},
    {{"QVRTS101"}, Gate::Always, blocks::s101},
    {{"QVRTS201"}, Gate::Always, blocks::s201},
    {{"QVRTS202"}, Gate::Always, blocks::s202},
    {{"QVRTS301"}, Gate::Always, blocks::s301},
    {{"QVRTS302"}, Gate::Always, blocks::s302},
    {{"QVRTS401"}, Gate::Always, blocks::s401},
    {{"QVRTS501"}, Gate::Always, blocks::s501_cte_names},
    {{"QVRTL001"}, Gate::Always, blocks::l001},
    {{"QVRTL101"}, Gate::Always, blocks::l101},
    {{"QVRTR001"}, Gate::Always, blocks::r001},
    {{"QVRTR002"}, Gate::Always, blocks::r002},
    {{"QVRTR201"}, Gate::Always, blocks::r201},
    {{"QVRTR301"}, Gate::Always, blocks::r301},
    {{"QVRTR401"}, Gate::Always, blocks::r401},
    {{"QVRTJ001", "QVRTJ101", "QVRTJ002"}, Gate::Always, blocks::joins},
    {{"QVRTN001", "QVRTN002", "QVRTN003"}, Gate::Always, blocks::column_types},
    {{"QVRTH001", "QVRTH002"}, Gate::Always, blocks::decisions},
    {{"QVRTX001"}, Gate::NotPassthrough, blocks::x001},
    {{"QVRTX002"}, Gate::NotPassthrough, blocks::x002},
    {{"QVRTH101"}, Gate::ProjectRules, blocks::h101},
    {{"QVRTH201"}, Gate::ProjectRules, blocks::h201},
    {{"QVRTX201"}, Gate::ProjectRules, blocks::x201},
};

bool any_selected(const Block& block, const facts::SelectedRuleMap& selected) {
    for (std::string_view code : block.codes)
        if (!code.empty() && selected.contains(code)) return true;
    return false;
}

bool gate_open(Gate gate, const ModelCheck& check) {
    switch (gate) {
        case Gate::Always: return true;
        case Gate::NotPassthrough: return !check.passthrough;
        case Gate::ProjectRules: return check.context.run_project_rules;
    }
    return false;
}

std::string parse_failure(std::string_view relative_path, std::string_view cause) {
    std::string message = "could not parse ";
    message += relative_path;
    message += " for vesk: ";
    message += cause;
    return message;
}

}  // namespace

bool is_passthrough_model(const facts::Model& model, const sql::Query& query,
                          const std::vector<std::string>& macro_references, const std::vector<CteSummary>& ctes) {
    if (model.references.size() != 1 || macro_references.size() != 1) return false;
    if (ctes.size() != 1 || !ctes[0].passthrough) return false;
    // Pipe operators after the body filter, aggregate or join: logic of the model's own.
    if (!query.pipes.empty()) return false;
    const auto* select = query.body->as<sql::Select>();
    if (select == nullptr || select->from.size() != 1 || !select->from[0]->joins.empty()) return false;
    const auto* table = select->from[0]->relation->as<sql::TableRelation>();
    if (table == nullptr || table->has_args) return false;
    if (sql::render_name(table->name) != ctes[0].name) return false;
    return is_simple_select(*select);
}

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
        query.with != nullptr ? summarise_ctes(query.with->ctes) : std::vector<CteSummary>{};
    std::vector<facts::Fault> faults;
    ModelCheck check{context, query, macro_references, ctes,
                     is_passthrough_model(model, query, macro_references, ctes), faults};

    for (const Block& block : kBlocks) {
        if (!any_selected(block, context.selected) || !gate_open(block.gate, check)) continue;
        VESK_TRY_STATUS(block.run(check));
    }
    return faults;
}

}  // namespace vesk::rules
