#include "src/engine/lifecycle.hpp"

#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <unordered_set>
#include <utility>

#include "platform/glob/glob.hpp"
#include "platform/unicode/white_space.hpp"
#include "policy/finding_order.hpp"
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

namespace {

// Everything but the findings: the selected codes, every exception and every rule
// ignore, indexed for the findings' distinct codes.
policy::PolicyResult<SuppressionIndexes> compile_indexes(std::span<const std::string> finding_codes,
                                                         std::span<const std::string> selected_codes,
                                                         std::span<const policy::ExactSuppression> suppressions,
                                                         std::span<const config::RuleIgnore> ignores,
                                                         const policy::RuleNamespaces& namespaces) {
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

// Checks every record's code and path, in order, each distinct code and path once (a
// model's faults share one path, so a path equal to the one before is not looked up
// again). Gives the distinct codes in first-seen order.
template <class Record>
policy::PolicyResult<std::vector<std::string>> check_codes_and_paths(std::span<const Record> records,
                                                                     const policy::RuleNamespaces& namespaces) {
    std::unordered_set<std::string_view> valid_codes;
    std::unordered_set<std::string_view> valid_paths;
    std::vector<std::string> finding_codes;
    std::string_view last_path;
    bool have_last_path = false;
    for (const Record& record : records) {
        if (!valid_codes.contains(record.code)) {
            if (!policy::is_exact_rule_code(namespaces, record.code)) return expected_exact_code(record.code);
            valid_codes.insert(record.code);
            finding_codes.push_back(record.code);
        }
        if (have_last_path && record.path == last_path) continue;
        if (!valid_paths.contains(record.path)) {
            if (!policy::is_repository_path(record.path))
                return policy::PolicyError(policy::error::InvalidRepositoryPath{record.path});
            valid_paths.insert(record.path);
        }
        last_path = record.path;
        have_last_path = true;
    }
    return finding_codes;
}

}  // namespace

policy::PolicyResult<SuppressionIndexes> compile_suppressions(std::span<const policy::Finding> findings,
                                                              std::span<const std::string> selected_codes,
                                                              std::span<const policy::ExactSuppression> suppressions,
                                                              std::span<const config::RuleIgnore> ignores,
                                                              const policy::RuleNamespaces& namespaces) {
    VESK_TRY_ASSIGN(const std::vector<std::string> finding_codes, check_codes_and_paths(findings, namespaces));
    return compile_indexes(finding_codes, selected_codes, suppressions, ignores, namespaces);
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

namespace {

// Keeps, in order, the records no rule ignore covers; counts the others.
template <class Record>
void drop_ignored(std::vector<Record>& records, const policy::RuleIgnoreIndex& index, std::uint64_t& removed) {
    if (index.by_code.empty()) return;
    const MergedIgnores ignores(index);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (ignores.matches(records[i].code, records[i].path)) {
            ++removed;
            continue;
        }
        if (kept != i) records[kept] = std::move(records[i]);
        ++kept;
    }
    records.resize(kept);
}

// The exact pass: a covered record is dropped and its exception marked used.
template <class Record, class Find>
std::size_t drop_excepted(std::vector<Record>& records, const policy::ExactSuppressionIndex& index,
                          std::vector<bool>& used, Find&& find) {
    std::size_t matched = 0;
    if (index.by_code.empty()) return matched;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (const std::optional<std::size_t> number = find(records[i])) {
            if (!used[*number]) {
                used[*number] = true;
                ++matched;
            }
            continue;
        }
        if (kept != i) records[kept] = std::move(records[i]);
        ++kept;
    }
    records.resize(kept);
    return matched;
}

// The stale check, before the ignores: an exception whose findings an ignore would
// also have removed still counts as used. Exceptions for rules that are not selected
// are never stale.
policy::PolicyStatus check_stale(std::span<const std::string> selected_codes,
                                 std::span<const policy::ExactSuppression> suppressions, const std::vector<bool>& used) {
    if (suppressions.empty()) return {};
    const std::unordered_set<std::string_view> selected(selected_codes.begin(), selected_codes.end());
    for (std::size_t i = 0; i < suppressions.size(); ++i) {
        const policy::ExactSuppression& suppression = suppressions[i];
        if (!used[i] && selected.contains(suppression.code))
            return policy::PolicyError(policy::error::StaleSuppression{suppression.code, suppression.path,
                                                                       suppression.symbol, suppression.reason});
    }
    return {};
}

}  // namespace

void drop_ignored_findings(std::vector<policy::Finding>& findings, const policy::RuleIgnoreIndex& index,
                           std::uint64_t& removed) {
    drop_ignored(findings, index, removed);
}

policy::PolicyResult<SuppressionOutcome> apply_suppressions(std::vector<policy::Finding>&& findings,
                                                            std::span<const std::string> selected_codes,
                                                            std::span<const policy::ExactSuppression> suppressions,
                                                            std::span<const config::RuleIgnore> ignores,
                                                            const policy::RuleNamespaces& namespaces) {
    VESK_TRY_ASSIGN(const SuppressionIndexes indexes,
                    compile_suppressions(findings, selected_codes, suppressions, ignores, namespaces));
    std::vector<bool> used(suppressions.size(), false);
    SuppressionOutcome outcome;
    outcome.matched_exceptions = drop_excepted(findings, indexes.exact, used, [&](const policy::Finding& finding) {
        return policy::find_exact_suppression(indexes.exact, finding);
    });
    VESK_TRY_STATUS(check_stale(selected_codes, suppressions, used));
    drop_ignored(findings, indexes.ignores, outcome.ignored);
    outcome.findings = policy::sorted_findings(std::move(findings));
    return outcome;
}

namespace {

// Bytewise as unsigned values; a prefix first.
int compare_text(std::string_view a, std::string_view b) noexcept { return a.compare(b); }

// The lifecycle on the faults themselves, which are what the evaluation holds and
// hands on: the same checks, passes and order as apply_suppressions gives their
// findings (every fault has a line, a column and a remediation, no symbol, and is not
// flagged), without turning each fault into a finding and back.
policy::PolicyStatus apply_to_faults(std::vector<facts::Fault>& faults, std::span<const std::string> selected_codes,
                                     std::span<const policy::ExactSuppression> suppressions,
                                     std::span<const config::RuleIgnore> ignores,
                                     const policy::RuleNamespaces& namespaces) {
    VESK_TRY_ASSIGN(const std::vector<std::string> finding_codes,
                    check_codes_and_paths(std::span<const facts::Fault>(faults), namespaces));
    VESK_TRY_ASSIGN(const SuppressionIndexes indexes,
                    compile_indexes(finding_codes, selected_codes, suppressions, ignores, namespaces));
    std::vector<bool> used(suppressions.size(), false);
    static const std::optional<std::string> kNoSymbol;
    drop_excepted(faults, indexes.exact, used, [&](const facts::Fault& fault) {
        return policy::find_exact_suppression(indexes.exact, fault.code, fault.path, kNoSymbol);
    });
    VESK_TRY_STATUS(check_stale(selected_codes, suppressions, used));
    std::uint64_t ignored = 0;
    drop_ignored(faults, indexes.ignores, ignored);
    policy::sort_in_finding_order(
        faults, [](const facts::Fault& fault) { return std::string_view(fault.path); },
        [](const facts::Fault& fault) { return std::pair<std::uint64_t, std::uint64_t>(fault.line, fault.column); },
        [](const facts::Fault& a, const facts::Fault& b) {
            int c = compare_text(a.code, b.code);
            if (c == 0) c = compare_text(a.message, b.message);
            if (c == 0) c = compare_text(a.remediation, b.remediation);
            return c < 0;
        });
    return {};
}

}  // namespace

std::string lifecycle_error_message(const policy::PolicyError& error) {
    if (const auto* stale = error.get_if<policy::error::StaleSuppression>())
        return "stale vesk exception suppresses no fault: " + stale->code + " at " + stale->path;
    return "invalid vesk lifecycle: " + error.message();
}

Result<std::vector<facts::Fault>> apply_lifecycle(const facts::EvaluateRequest& request, const Selection& selection,
                                                  std::vector<facts::Fault>&& faults) {
    // The line is tested first, so a fault with both out of range reports the line.
    for (const facts::Fault& fault : faults) {
        if (fault.line > kU32Max) return make_error("vesk fault line exceeds u32");
        if (fault.column > kU32Max) return make_error("vesk fault column exceeds u32");
    }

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
    std::vector<facts::Fault> kept = std::move(faults);
    const policy::PolicyStatus done =
        apply_to_faults(kept, selected_codes, suppressions, config.rule_ignores, namespaces);
    if (!done.ok()) return make_error(lifecycle_error_message(done.error()));
    return kept;
}

}  // namespace vesk::engine
