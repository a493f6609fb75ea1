#include "src/engine/lifecycle.hpp"

#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/base/echo.hpp"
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

// The codes already checked, as a small open-addressed table: an evaluation meets a
// few dozen short codes, one look-up per fault, so each look-up is a hash of two
// words and, for codes of up to 16 bytes, a compare of the same two words.
class CodeSet {
public:
    // Adds `code` (a view that must outlive the set) unless it is there; true when added.
    bool add(std::string_view code) {
        const Key key = key_of(code);
        std::size_t slot = key.hash & (slots_.size() - 1);
        for (; slots_[slot] != 0; slot = (slot + 1) & (slots_.size() - 1)) {
            const Key& held = keys_[slots_[slot] - 1];
            if (held.size == key.size && held.head == key.head && held.tail == key.tail &&
                (key.size <= 16 || held.text == key.text))
                return false;
        }
        keys_.push_back(key);
        slots_[slot] = static_cast<std::uint32_t>(keys_.size());
        if (keys_.size() * 2 > slots_.size()) grow();
        return true;
    }

private:
    struct Key {
        std::string_view text;
        std::size_t size;
        std::uint64_t head;  // the first eight bytes (fewer, zero-padded, for a short code)
        std::uint64_t tail;  // the last eight bytes, or zero for a code under eight bytes
        std::uint64_t hash;
    };

    static Key key_of(std::string_view code) noexcept {
        Key key{code, code.size(), 0, 0, 0};
        if (code.size() >= 8) {
            std::memcpy(&key.head, code.data(), 8);
            std::memcpy(&key.tail, code.data() + code.size() - 8, 8);
        } else if (!code.empty()) {
            std::memcpy(&key.head, code.data(), code.size());
        }
        std::uint64_t h = (key.head ^ (key.tail * 0x9e3779b97f4a7c15ull) ^ key.size) * 0xff51afd7ed558ccdull;
        key.hash = h ^ (h >> 29);
        return key;
    }

    void grow() {
        std::vector<std::uint32_t> slots(slots_.size() * 2, 0);
        for (std::uint32_t k = 0; k < keys_.size(); ++k) {
            std::size_t slot = keys_[k].hash & (slots.size() - 1);
            while (slots[slot] != 0) slot = (slot + 1) & (slots.size() - 1);
            slots[slot] = k + 1;
        }
        slots_ = std::move(slots);
    }

    std::vector<Key> keys_;
    std::vector<std::uint32_t> slots_ = std::vector<std::uint32_t>(64, 0);
};

// What one pass over the records finds: for faults, the first line or column out of
// range (which is reported before anything else); the first record whose code or path
// is invalid, the distinct codes in first-seen order, and, when asked for, each
// record's path number.
struct FaultScan {
    std::optional<std::string> range_error;
    std::optional<policy::PolicyError> code_or_path_error;
    std::vector<std::string> codes;
    policy::PathNumbers paths;  // left empty past UINT32_MAX faults
};

// The records are many and their path texts lie apart from them, so everything that
// reads a path is done in this one pass, the path texts a few records ahead asked for
// early. Each distinct code and path is checked once; a path equal to the one before
// is not looked up again (a model's faults share one path).
template <class Record>
FaultScan scan_records(std::span<const Record> faults, const policy::RuleNamespaces& namespaces,
                       bool number_paths) {
    constexpr std::size_t kAhead = 16;
    constexpr bool kRanged = std::is_same_v<Record, facts::Fault>;  // a finding's fit u32 already
    FaultScan scan;
    const std::size_t n = faults.size();
    const bool numbering = number_paths && n <= UINT32_MAX;
    if (numbering) scan.paths.number.resize(n);
    CodeSet codes;
    std::unordered_map<std::string_view, std::uint32_t> paths;
    std::string_view previous;
    std::uint32_t previous_number = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) __builtin_prefetch(faults[i + kAhead].path.data());
        const Record& fault = faults[i];
        if constexpr (kRanged) {
            // The line is tested first, so a fault with both out of range reports the line.
            if (fault.line > kU32Max) {
                scan.range_error = "vesk fault line exceeds u32";
                return scan;
            }
            if (fault.column > kU32Max) {
                scan.range_error = "vesk fault column exceeds u32";
                return scan;
            }
            if (scan.code_or_path_error) continue;  // only the ranges are still checked
        } else if (scan.code_or_path_error) {
            return scan;
        }

        if (codes.add(fault.code)) {
            if (!policy::is_exact_rule_code(namespaces, fault.code)) {
                scan.code_or_path_error = expected_exact_code(fault.code);
                continue;
            }
            scan.codes.push_back(fault.code);
        }
        const std::string_view path = fault.path;
        if (i == 0 || path != previous) {
            const auto [at, added] = paths.try_emplace(path, static_cast<std::uint32_t>(scan.paths.distinct.size()));
            if (added) {
                if (!policy::is_repository_path(path)) {
                    scan.code_or_path_error = policy::PolicyError(policy::error::InvalidRepositoryPath{fault.path});
                    continue;
                }
                if (numbering) scan.paths.distinct.push_back(path);
            }
            previous = path;
            previous_number = at->second;
        }
        if (numbering) scan.paths.number[i] = previous_number;
    }
    return scan;
}

}  // namespace

policy::PolicyResult<SuppressionIndexes> compile_suppressions(std::span<const policy::Finding> findings,
                                                              std::span<const std::string> selected_codes,
                                                              std::span<const policy::ExactSuppression> suppressions,
                                                              std::span<const config::RuleIgnore> ignores,
                                                              const policy::RuleNamespaces& namespaces) {
    FaultScan scan = scan_records(findings, namespaces, false);
    if (scan.code_or_path_error) return std::move(*scan.code_or_path_error);
    return compile_indexes(scan.codes, selected_codes, suppressions, ignores, namespaces);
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
// flagged), without turning each fault into a finding and back. `scan` is the faults'.
policy::PolicyStatus apply_to_faults(std::vector<facts::Fault>& faults, FaultScan&& scan,
                                     std::span<const std::string> selected_codes,
                                     std::span<const policy::ExactSuppression> suppressions,
                                     std::span<const config::RuleIgnore> ignores,
                                     const policy::RuleNamespaces& namespaces) {
    if (scan.code_or_path_error) return std::move(*scan.code_or_path_error);
    VESK_TRY_ASSIGN(const SuppressionIndexes indexes,
                    compile_indexes(scan.codes, selected_codes, suppressions, ignores, namespaces));
    std::vector<bool> used(suppressions.size(), false);
    static const std::optional<std::string> kNoSymbol;
    drop_excepted(faults, indexes.exact, used, [&](const facts::Fault& fault) {
        return policy::find_exact_suppression(indexes.exact, fault.code, fault.path, kNoSymbol);
    });
    VESK_TRY_STATUS(check_stale(selected_codes, suppressions, used));
    std::uint64_t ignored = 0;
    drop_ignored(faults, indexes.ignores, ignored);
    const auto position = [](const facts::Fault& fault) {
        return std::pair<std::uint64_t, std::uint64_t>(fault.line, fault.column);
    };
    const auto less = [](const facts::Fault& a, const facts::Fault& b) {
        int c = compare_text(a.code, b.code);
        if (c == 0) c = compare_text(a.message, b.message);
        if (c == 0) c = compare_text(a.remediation, b.remediation);
        return c < 0;
    };
    // With nothing dropped, no fault has moved since the scan, and its numbers hold.
    if (scan.paths.number.size() == faults.size()) {
        policy::sort_numbered_in_finding_order(faults, std::move(scan.paths), position, less);
    } else {
        policy::sort_in_finding_order(
            faults, [](const facts::Fault& fault) { return std::string_view(fault.path); }, position, less);
    }
    return {};
}

}  // namespace

std::string lifecycle_error_message(const policy::PolicyError& error) {
    if (const auto* stale = error.get_if<policy::error::StaleSuppression>())
        return "stale vesk exception suppresses no fault: " + echo(stale->code) + " at " + echo(stale->path);
    return "invalid vesk lifecycle: " + error.message();
}

std::string invalid_model_path_message(const facts::Model& model) {
    return lifecycle_error_message(policy::PolicyError(policy::error::InvalidRepositoryPath{model.relative_path}));
}

Result<std::vector<facts::Fault>> apply_lifecycle(const facts::EvaluateRequest& request, const Selection& selection,
                                                  std::vector<facts::Fault>&& faults) {
    VESK_TRY_ASSIGN(const policy::RuleNamespaces namespaces,
                    policy::validate_rule_namespaces(policy::kStandardNamespace, policy::kCustomNamespace));
    std::vector<facts::Fault> kept = std::move(faults);
    FaultScan scan = scan_records(std::span<const facts::Fault>(kept), namespaces, true);
    if (scan.range_error) return make_error(std::move(*scan.range_error));

    std::vector<std::string> selected_codes;
    selected_codes.reserve(selection.size());
    for (const facts::RuleMetadata* rule : selection) selected_codes.push_back(rule->code);

    // Every exception covers a whole file: no symbol.
    const config::VeskConfig& config = request.config;
    std::vector<policy::ExactSuppression> suppressions;
    suppressions.reserve(config.rule_exceptions.size());
    for (const config::RuleException& exception : config.rule_exceptions)
        suppressions.push_back(policy::ExactSuppression{exception.rule, exception.path, exception.reason, std::nullopt});

    const policy::PolicyStatus done =
        apply_to_faults(kept, std::move(scan), selected_codes, suppressions, config.rule_ignores, namespaces);
    if (!done.ok()) return make_error(lifecycle_error_message(done.error()));
    return kept;
}

}  // namespace vesk::engine
