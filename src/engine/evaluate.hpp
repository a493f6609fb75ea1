#pragma once
// The evaluation driver: the steps of evaluate_json from request text to result text.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/interrupt.hpp"
#include "platform/base/result.hpp"
#include "src/config/records.hpp"
#include "src/engine/types.hpp"
#include "src/facts/model.hpp"

namespace vesk::engine {

// The folder of the per-model cache, below the project directory.
inline constexpr std::string_view kCacheFolder = "target/vesk-cache";

// The whole evaluation: the result text, or the message of the first failing step.
// `interrupted` is asked while the custom host runs, as the project walk enters each
// folder and before each model's checks; when it answers true the evaluation ends what it started and fails with
// kInterruptedMessage.
Result<std::string> evaluate_request(std::string_view request_text, const InterruptCheck& interrupted = {});

// ---- The driver's own checks, in the order they run ---------------------------------

// Fails with "vesk exceptions target unknown rules: {}" (sorted, unique, ", ") when
// an exception names a code that is in no catalogue entry, selected or not.
Status check_exception_targets(const Catalogue& catalogue, const config::VeskConfig& config);

// Fails with "vesk rule-ignore selector matches no rules: {}" for the first rule-ignore
// selector (configuration order) that begins no catalogue code.
Status check_rule_ignore_selectors(const Catalogue& catalogue, const config::VeskConfig& config);

// The models in relative_path order: bytewise (unsigned bytes, a prefix first), models
// with the same path in their request order.
std::vector<const facts::Model*> models_in_path_order(std::span<const facts::Model> models);

// The selected rules keyed by code.
SelectedRuleMap make_selected_rule_map(const Selection& selection);

// Whether the per-model cache is used: `cache.enabled`, and with a custom rule
// selected also `cache.require_cacheable`.
bool cache_switch(const config::CacheConfig& cache, const Selection& selection);

// Fails with "vesk exception path does not exist: {}" (the path as configured) for the
// first exception whose path, joined to the project directory, names no regular file
// (links followed; a folder, a missing path or unreadable metadata all count as
// missing).
Status check_exception_paths(std::string_view project_dir, const config::VeskConfig& config);

}  // namespace vesk::engine
