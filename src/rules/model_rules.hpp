#pragma once
// The rule checks' entry points, as the evaluation driver calls them.

#include <memory>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/glob/glob.hpp"
#include "src/config/records.hpp"
#include "src/config/validate.hpp"
#include "src/facts/fault.hpp"
#include "src/facts/model.hpp"
#include "src/facts/request.hpp"
#include "src/facts/selected_rules.hpp"

namespace vesk::rules {

// One compiled threshold override: a glob set over its paths ("*" also matches "/")
// and a copy of its thresholds.
struct ThresholdOverrideMatcher {
    glob::GlobSet paths;
    config::ThresholdMap thresholds;
};

Result<std::vector<ThresholdOverrideMatcher>> compile_threshold_overrides(
    const std::vector<config::ThresholdOverride>& overrides);

// The same from the globs that validating the configuration compiled
// (config::validate_config_keeping_override_globs), without compiling them again.
Result<std::vector<ThresholdOverrideMatcher>> build_threshold_overrides(
    const std::vector<config::ThresholdOverride>& overrides, const config::ThresholdOverrideGlobs& globs);

// QVRTS201's select_star_allow patterns, checked and compiled (src/rules/structure/ctes.cpp).
struct SelectStarAllowPatterns;
// The selected-rule map read for every built-in rule (src/rules/_helpers/check/model_check.hpp).
struct SelectedRuleTable;

// What the model checks work out once per evaluation from facts every model shares,
// kept for the later models. The driver owns one for the whole evaluation and lends it
// to every model's context; a context without one works everything out again.
struct EvaluationMemo {
    std::shared_ptr<const SelectStarAllowPatterns> select_star_allow;  // built by the first QVRTS201 check
    std::shared_ptr<const SelectedRuleTable> selected_rules;           // built by the first model
};

// What the driver lends the model checks for one model.
struct ModelRuleContext {
    const facts::Model& model;
    const config::VeskConfig& config;
    const facts::SelectedRuleMap& selected;
    const facts::EvaluateRequest& request;
    const std::vector<ThresholdOverrideMatcher>& threshold_overrides;
    bool run_project_rules = false;
    EvaluationMemo* memo = nullptr;
};

// The model's faults, or the message of a model whose SQL cannot be used.
Result<std::vector<facts::Fault>> evaluate_model_rules(const ModelRuleContext& context);

// The rules that run with the first model (src/rules/registry.hpp: QVRTH101, QVRTH201,
// QVRTX201) look beyond the model's own facts, which its cache key does not cover.
// Their faults are not taken from a cached list: the driver drops them from every
// cached list (`is_project_wide_model_fault`) and finds them afresh for a first model
// served from the cache (`evaluate_project_wide_model_rules`: exactly the faults the
// end of `evaluate_model_rules` gives, in their order; it needs no SQL and never fails).
bool is_project_wide_model_fault(const facts::Fault& fault);
std::vector<facts::Fault> evaluate_project_wide_model_rules(const ModelRuleContext& context);

// The project-level checks (domain layout, declaration containers, SQL test and
// scenario files). They never fail.
std::vector<facts::Fault> evaluate_project_rules(const facts::SelectedRuleMap& selected,
                                                 const facts::EvaluateRequest& request);

}  // namespace vesk::rules
