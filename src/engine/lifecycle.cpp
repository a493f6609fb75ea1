#include "src/engine/lifecycle.hpp"

#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <unordered_set>

#include "platform/glob/glob.hpp"
#include "platform/unicode/white_space.hpp"
#include "policy/repository_paths.hpp"

namespace vesk::engine {
namespace {

constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

policy::PolicyError expected_exact_code(std::string_view text) {
    return policy::PolicyError(policy::error::ExpectedExactRuleCode{std::string(text)});
}

}  // namespace

Result<policy::Finding> fault_to_finding(facts::Fault&& fault) {
    // The line is tested first, so a fault with both out of range reports the line.
    if (fault.line > kU32Max) return make_error("vesk fault line exceeds u32");
    if (fault.column > kU32Max) return make_error("vesk fault column exceeds u32");
    policy::Finding finding;
    finding.code = std::move(fault.code);
    finding.path = std::move(fault.path);
    finding.message = std::move(fault.message);
    finding.remediation = std::move(fault.remediation);
    finding.line = static_cast<std::uint32_t>(fault.line);
    finding.column = static_cast<std::uint32_t>(fault.column);
    finding.flagged = false;
    return finding;
}

Result<std::vector<policy::Finding>> faults_to_findings(std::vector<facts::Fault>&& faults) {
    std::vector<policy::Finding> findings;
    findings.reserve(faults.size());
    for (facts::Fault& fault : faults) {
        VESK_TRY_ASSIGN(policy::Finding finding, fault_to_finding(std::move(fault)));
        findings.push_back(std::move(finding));
    }
    faults.clear();
    return findings;
}

std::vector<facts::Fault> findings_to_faults(std::vector<policy::Finding>&& findings) {
    std::vector<facts::Fault> faults;
    faults.reserve(findings.size());
    for (policy::Finding& finding : findings) {
        facts::Fault fault;
        fault.code = std::move(finding.code);
        fault.path = std::move(finding.path);
        fault.line = finding.line.value_or(1);
        fault.column = finding.column.value_or(1);
        fault.message = std::move(finding.message);
        if (finding.remediation) fault.remediation = std::move(*finding.remediation);
        faults.push_back(std::move(fault));
    }
    findings.clear();
    return faults;
}

policy::PolicyResult<SuppressionIndexes> compile_suppressions(std::span<const policy::Finding> findings,
                                                              std::span<const std::string> selected_codes,
                                                              std::span<const policy::ExactSuppression> suppressions,
                                                              std::span<const config::RuleIgnore> ignores,
                                                              const policy::RuleNamespaces& namespaces) {
    std::unordered_set<std::string_view> seen_codes;
    std::vector<std::string> finding_codes;
    for (const policy::Finding& finding : findings) {
        if (!policy::is_exact_rule_code(namespaces, finding.code)) return expected_exact_code(finding.code);
        if (!policy::is_repository_path(finding.path))
            return policy::PolicyError(policy::error::InvalidRepositoryPath{finding.path});
        if (seen_codes.insert(finding.code).second) finding_codes.push_back(finding.code);
    }
    for (const std::string& code : selected_codes)
        if (!policy::is_exact_rule_code(namespaces, code)) return expected_exact_code(code);

    SuppressionIndexes indexes;
    for (std::size_t i = 0; i < suppressions.size(); ++i) {
        const policy::ExactSuppression& suppression = suppressions[i];
        if (!policy::is_exact_rule_code(namespaces, suppression.code)) return expected_exact_code(suppression.code);
        if (!policy::is_repository_path(suppression.path))
            return policy::PolicyError(policy::error::InvalidRepositoryPath{suppression.path});
        if (unicode::is_blank(suppression.reason))
            return policy::message_error("suppression reason must be non-empty");
        VESK_TRY_STATUS(policy::insert_exact_suppression(indexes.exact, i, suppression));
    }

    for (const config::RuleIgnore& ignore : ignores) {
        if (ignore.rules.empty() || ignore.paths.empty() || unicode::is_blank(ignore.reason))
            return policy::message_error("scoped ignores require selectors, paths, and a non-empty reason");
        for (const std::string& selector : ignore.rules)
            if (!policy::is_rule_selector(namespaces, selector)) return expected_exact_code(selector);
        VESK_TRY_ASSIGN(policy::PathPatternSet patterns, policy::compile_path_patterns(ignore.paths));
        policy::add_rule_ignore(indexes.ignores, std::move(patterns), ignore.rules, finding_codes);
    }
    return indexes;
}

namespace {

// For each code, the patterns of every ignore listed for it, merged into one set, so
// that a finding is matched in one pass instead of one pass per ignore. Codes with the
// same list share one set. The answer is the index's: some listed ignore matches.
class MergedIgnores {
public:
    explicit MergedIgnores(const policy::RuleIgnoreIndex& index) : index_(index) {
        std::map<std::vector<std::size_t>, std::size_t> shared;
        for (const auto& [code, listed] : index.by_code) {
            if (listed.size() < 2) continue;  // one ignore is already one pass
            auto [at, added] = shared.emplace(listed, sets_.size());
            if (added) {
                std::vector<glob::Glob> globs;
                for (const std::size_t number : listed) {
                    const std::span<const glob::Glob> own = index.ignores[number].globs();
                    globs.insert(globs.end(), own.begin(), own.end());
                }
                // Past the budget, or too large to merge, a code keeps the
                // ignore-by-ignore test: the same answer, found more slowly.
                std::optional<glob::GlobSet> set;
                if (merged_globs_ + globs.size() <= kMergedGlobBudget) {
                    Result<glob::GlobSet> merged = glob::GlobSet::build(globs);
                    if (merged.ok()) {
                        merged_globs_ += globs.size();
                        set = std::move(merged).value();
                    }
                }
                sets_.push_back(std::move(set));
            }
            by_code_.emplace(code, at->second);
        }
    }

    bool matches(std::string_view code, std::string_view path) const {
        const auto found = by_code_.find(code);
        if (found != by_code_.end() && sets_[found->second]) return sets_[found->second]->is_match(path);
        return policy::rule_ignores_match(index_, code, path);
    }

private:
    // Codes whose ignore lists differ each get their own merged copy of the patterns;
    // this bounds the copies when many codes have many different lists.
    static constexpr std::size_t kMergedGlobBudget = std::size_t{1} << 18;

    const policy::RuleIgnoreIndex& index_;
    std::size_t merged_globs_ = 0;
    std::vector<std::optional<glob::GlobSet>> sets_;
    std::map<std::string_view, std::size_t, std::less<>> by_code_;
};

}  // namespace

void drop_ignored_findings(std::vector<policy::Finding>& findings, const policy::RuleIgnoreIndex& index,
                           std::uint64_t& removed) {
    if (index.by_code.empty()) return;
    const MergedIgnores ignores(index);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < findings.size(); ++i) {
        if (ignores.matches(findings[i].code, findings[i].path)) {
            ++removed;
            continue;
        }
        if (kept != i) findings[kept] = std::move(findings[i]);
        ++kept;
    }
    findings.resize(kept);
}

policy::PolicyResult<SuppressionOutcome> apply_suppressions(std::vector<policy::Finding>&& findings,
                                                            std::span<const std::string> selected_codes,
                                                            std::span<const policy::ExactSuppression> suppressions,
                                                            std::span<const config::RuleIgnore> ignores,
                                                            const policy::RuleNamespaces& namespaces) {
    VESK_TRY_ASSIGN(const SuppressionIndexes indexes,
                    compile_suppressions(findings, selected_codes, suppressions, ignores, namespaces));
    const std::unordered_set<std::string_view> selected(selected_codes.begin(), selected_codes.end());

    // Exact pass: a covered finding is dropped and its exception marked used.
    std::vector<bool> used(suppressions.size(), false);
    SuppressionOutcome outcome;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < findings.size(); ++i) {
        if (auto number = policy::find_exact_suppression(indexes.exact, findings[i])) {
            if (!used[*number]) {
                used[*number] = true;
                ++outcome.matched_exceptions;
            }
            continue;
        }
        if (kept != i) findings[kept] = std::move(findings[i]);
        ++kept;
    }
    findings.resize(kept);

    // Stale check, before the ignores: an exception whose findings an ignore would
    // also have removed still counts as used. Exceptions for rules that are not
    // selected are never stale.
    for (std::size_t i = 0; i < suppressions.size(); ++i) {
        const policy::ExactSuppression& suppression = suppressions[i];
        if (!used[i] && selected.contains(suppression.code))
            return policy::PolicyError(policy::error::StaleSuppression{suppression.code, suppression.path,
                                                                       suppression.symbol, suppression.reason});
    }

    drop_ignored_findings(findings, indexes.ignores, outcome.ignored);
    outcome.findings = policy::sorted_findings(std::move(findings));
    return outcome;
}

std::string lifecycle_error_message(const policy::PolicyError& error) {
    if (const auto* stale = error.get_if<policy::error::StaleSuppression>())
        return "stale vesk exception suppresses no fault: " + stale->code + " at " + stale->path;
    return "invalid vesk lifecycle: " + error.message();
}

Result<std::vector<facts::Fault>> apply_lifecycle(const facts::EvaluateRequest& request, const Selection& selection,
                                                  std::vector<facts::Fault>&& faults) {
    VESK_TRY_ASSIGN(std::vector<policy::Finding> findings, faults_to_findings(std::move(faults)));

    std::vector<std::string> selected_codes;
    selected_codes.reserve(selection.size());
    for (const facts::RuleMetadata* rule : selection) selected_codes.push_back(rule->code);

    // Every exception covers a whole file: no symbol.
    const config::VeskConfig& config = request.config;
    std::vector<policy::ExactSuppression> suppressions;
    suppressions.reserve(config.rule_exceptions.size());
    for (const config::RuleException& exception : config.rule_exceptions)
        suppressions.push_back(policy::ExactSuppression{exception.rule, exception.path, exception.reason, std::nullopt});

    VESK_TRY_ASSIGN(const policy::RuleNamespaces namespaces,
                    policy::validate_rule_namespaces(policy::kStandardNamespace, policy::kCustomNamespace));
    auto outcome =
        apply_suppressions(std::move(findings), selected_codes, suppressions, config.rule_ignores, namespaces);
    if (!outcome.ok()) return make_error(lifecycle_error_message(outcome.error()));
    return findings_to_faults(std::move(outcome->findings));
}

}  // namespace vesk::engine
