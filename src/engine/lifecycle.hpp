#pragma once
// The lifecycle of an evaluation's faults: rule exceptions (exact suppressions) remove
// what they cover, an exception for a selected rule that covered nothing fails the
// evaluation, rule ignores remove what they cover, and the rest comes out in the
// finding order. The policy library supplies the records, indexes and order; this
// step builds the indexes from the configuration and words every failure.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/base/result.hpp"
#include "policy/errors.hpp"
#include "policy/findings.hpp"
#include "policy/rule_codes.hpp"
#include "policy/lifecycle.hpp"
#include "src/config/records.hpp"
#include "src/engine/types.hpp"
#include "src/facts/fault.hpp"
#include "src/facts/request.hpp"

namespace vesk::engine {

// A fault as a finding: no symbol, its remediation present, line and column narrowed
// to 32 bits ("vesk fault line exceeds u32", then "vesk fault column exceeds u32").
Result<policy::Finding> fault_to_finding(facts::Fault&& fault);

struct SuppressionIndexes {
    policy::ExactSuppressionIndex exact;
    policy::RuleIgnoreIndex ignores;
};

// Checks the findings' codes and paths, the selected codes, every exception and every
// rule ignore, and indexes them (ignores only for the codes the findings hold).
policy::PolicyResult<SuppressionIndexes> compile_suppressions(std::span<const policy::Finding> findings,
                                                              std::span<const std::string> selected_codes,
                                                              std::span<const policy::ExactSuppression> suppressions,
                                                              std::span<const config::RuleIgnore> ignores,
                                                              const policy::RuleNamespaces& namespaces);

struct SuppressionOutcome {
    std::vector<policy::Finding> findings;  // the survivors, in finding order
    std::size_t matched_exceptions = 0;     // distinct exceptions that removed something
    std::uint64_t ignored = 0;              // findings removed by rule ignores
};

// The exact pass, the stale check (an exception for a selected rule that removed
// nothing), the ignore pass, and the finding order.
policy::PolicyResult<SuppressionOutcome> apply_suppressions(std::vector<policy::Finding>&& findings,
                                                            std::span<const std::string> selected_codes,
                                                            std::span<const policy::ExactSuppression> suppressions,
                                                            std::span<const config::RuleIgnore> ignores,
                                                            const policy::RuleNamespaces& namespaces);

// "stale vesk exception suppresses no fault: {code} at {path}" for a stale exception,
// "invalid vesk lifecycle: {text}" for every other library error.
std::string lifecycle_error_message(const policy::PolicyError& error);

// The message for a model whose relative_path is not a repository path: "invalid vesk
// lifecycle: path must be repository-relative POSIX text: {}" with the path as given.
std::string invalid_model_path_message(const facts::Model& model);

// The final faults of an evaluation, from its collected faults and its selection: a
// line beyond 32 bits fails with "vesk fault line exceeds u32", then a column with
// "vesk fault column exceeds u32"; the faults then go through the same checks,
// passes and order as apply_suppressions gives findings, in place.
Result<std::vector<facts::Fault>> apply_lifecycle(const facts::EvaluateRequest& request, const Selection& selection,
                                                  std::vector<facts::Fault>&& faults);

}  // namespace vesk::engine
