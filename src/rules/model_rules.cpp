// The frame of the rule checks: the threshold overrides compiled once per evaluation,
// and the per-model and project-level entry points.
//
// The built-in rule checks themselves are not written yet. Until they are, the
// per-model entry point parses the model's SQL (so an unusable model still fails the
// evaluation exactly as it will later) and reports no fault, and the project-level
// entry point reports no fault.

#include "src/rules/model_rules.hpp"

#include "sql/parser.hpp"
#include "src/config/validate.hpp"

namespace vesk::rules {
namespace {

Result<ThresholdOverrideMatcher> compile_threshold_override(const config::ThresholdOverride& entry) {
    std::vector<glob::Glob> globs;
    globs.reserve(entry.paths.size());
    for (const std::string& pattern : entry.paths) {
        auto compiled = glob::Glob::compile(pattern, config::kModelPathGlobOptions);
        if (!compiled.ok()) return std::move(compiled).take_error();
        globs.push_back(std::move(compiled).value());
    }
    VESK_TRY_ASSIGN(glob::GlobSet paths, glob::GlobSet::build(globs));
    return ThresholdOverrideMatcher{std::move(paths), entry.thresholds};
}

std::string parse_failure(std::string_view relative_path, std::string_view cause) {
    std::string message = "could not parse ";
    message += relative_path;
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

Result<std::vector<facts::Fault>> evaluate_model_rules(const ModelRuleContext& context) {
    const facts::Model& model = context.model;
    // Parsing comes before every rule: a model whose SQL cannot be used fails the
    // evaluation whatever is selected.
    auto tree = sql::parse(model.query_sql);
    if (!tree.ok()) return make_error(parse_failure(model.relative_path, tree.error()));
    const auto statements = tree->statements();
    if (statements.size() != 1) return make_error(parse_failure(model.relative_path, "expected one statement"));
    if (!statements[0]->is_query()) return make_error(parse_failure(model.relative_path, "expected a query"));

    // The built-in per-model checks do not exist yet: no faults.
    return std::vector<facts::Fault>{};
}

std::vector<facts::Fault> evaluate_project_rules(const facts::SelectedRuleMap& /*selected*/,
                                                 const facts::EvaluateRequest& /*request*/) {
    // The built-in project-level checks do not exist yet: no faults.
    return {};
}

}  // namespace vesk::rules
