#include "src/engine/selection.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_set>

#include "platform/base/echo.hpp"
#include "platform/json/writer.hpp"
#include "src/config/validate.hpp"
#include "src/engine/catalogue.hpp"
#include "src/facts/request_json.hpp"

namespace vesk::engine {
namespace {

constexpr std::string_view kCustomCoverageCode = "QVRTX201";

using policy::SelectorDiagnostic;
using policy::Tier;
namespace diag = policy::diagnostic;

// The rules' codes in ascending bytewise order, each with its position in the rule
// list. The codes a selector covers (those it begins) form one run of this order, so
// a selector is looked up in logarithmic time, and a request with many rules and
// many selectors costs no more than their sum.
class CodeOrder {
public:
    explicit CodeOrder(std::span<const facts::RuleMetadata* const> rules) {
        entries_.reserve(rules.size());
        for (std::size_t i = 0; i < rules.size(); ++i) entries_.push_back(Entry{rules[i]->code, i});
        std::stable_sort(entries_.begin(), entries_.end(),
                         [](const Entry& a, const Entry& b) { return a.code < b.code; });
    }

    bool covers_any(std::string_view selector) const {
        const auto at = first_at_or_after(selector);
        return at != entries_.end() && policy::selector_covers(selector, at->code);
    }

    // Calls `visit` with the position of every rule the selector covers.
    template <class Visit>
    void for_each_covered(std::string_view selector, Visit&& visit) const {
        for (auto at = first_at_or_after(selector); at != entries_.end() && policy::selector_covers(selector, at->code);
             ++at)
            visit(at->position);
    }

private:
    struct Entry {
        std::string_view code;
        std::size_t position;
    };

    std::vector<Entry>::const_iterator first_at_or_after(std::string_view selector) const {
        return std::lower_bound(entries_.begin(), entries_.end(), selector,
                                [](const Entry& entry, std::string_view text) { return entry.code < text; });
    }

    std::vector<Entry> entries_;
};

// The distinct texts of a group, sorted, for membership tests.
std::vector<std::string_view> sorted_unique(std::span<const std::string> texts) {
    std::vector<std::string_view> out(texts.begin(), texts.end());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool group_names(std::span<const std::string> selectors, std::string_view code) {
    for (const std::string& selector : selectors)
        if (selector == code) return true;
    return false;
}

// The first selector of a group that is not a selector or covers no rule.
std::optional<SelectorDiagnostic> check_selector_group(std::string_view group, std::span<const std::string> selectors,
                                                       const CodeOrder& codes,
                                                       const policy::RuleNamespaces& namespaces) {
    for (const std::string& selector : selectors) {
        if (!policy::is_rule_selector(namespaces, selector))
            return SelectorDiagnostic(diag::InvalidSelector{std::string(group), selector});
        if (!codes.covers_any(selector))
            return SelectorDiagnostic(diag::SelectorMatchesNoConfiguredRule{std::string(group), selector});
    }
    return std::nullopt;
}

std::optional<SelectorDiagnostic> validate_selector_groups(const SelectorGroups& groups, const CodeOrder& codes,
                                                           const policy::RuleNamespaces& namespaces) {
    if (auto d = check_selector_group("select", groups.select, codes, namespaces)) return d;
    if (auto d = check_selector_group("warn", groups.warn, codes, namespaces)) return d;
    if (auto d = check_selector_group("ignore", groups.ignore, codes, namespaces)) return d;
    return std::nullopt;
}

Selection expand_group(std::span<const facts::RuleMetadata* const> rules, const CodeOrder& codes,
                       std::span<const std::string> selectors, bool require_named_or_enabled,
                       const policy::RuleNamespaces& namespaces) {
    Selection result;
    // Each distinct selector once: a code has at most nine prefixes that are
    // selectors, so the marking below touches every rule a bounded number of times.
    const std::vector<std::string_view> distinct = sorted_unique(selectors);
    std::vector<bool> covered(rules.size(), false);
    bool any = false;
    for (std::string_view selector : distinct) {
        if (!policy::is_rule_selector(namespaces, selector)) continue;
        codes.for_each_covered(selector, [&](std::size_t position) {
            covered[position] = true;
            any = true;
        });
    }
    if (!any) return result;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const facts::RuleMetadata* rule = rules[i];
        if (!covered[i] || !policy::is_exact_rule_code(namespaces, rule->code)) continue;
        if (require_named_or_enabled && !rule->enabled_by_default &&
            !std::binary_search(distinct.begin(), distinct.end(), std::string_view(rule->code)))
            continue;
        result.push_back(rule);
    }
    return result;
}

std::variant<RuleTiers, SelectorDiagnostic> assign_tiers(std::span<const facts::RuleMetadata* const> rules,
                                                         const CodeOrder& codes, const SelectorGroups& groups,
                                                         const policy::RuleNamespaces& namespaces) {
    RuleTiers tiers;
    tiers.ignored = expand_group(rules, codes, groups.ignore, false, namespaces);
    Selection selected = expand_group(rules, codes, groups.select, true, namespaces);
    std::unordered_set<std::string_view> ignored_codes;
    for (const facts::RuleMetadata* rule : tiers.ignored) ignored_codes.insert(rule->code);
    tiers.blocking.reserve(selected.size());
    for (const facts::RuleMetadata* rule : selected)
        if (!ignored_codes.contains(rule->code)) tiers.blocking.push_back(rule);
    tiers.warning = expand_group(rules, codes, groups.warn, true, namespaces);

    // The first rule of the earlier tier, in its order, whose code the later tier
    // also holds.
    std::unordered_set<std::string_view> warning_codes;
    for (const facts::RuleMetadata* rule : tiers.warning) warning_codes.insert(rule->code);
    for (const facts::RuleMetadata* blocking : tiers.blocking)
        if (warning_codes.contains(blocking->code))
            return policy::tier_conflict(blocking->code, Tier::Blocking, Tier::Warning);
    for (const facts::RuleMetadata* warning : tiers.warning)
        if (ignored_codes.contains(warning->code))
            return policy::tier_conflict(warning->code, Tier::Warning, Tier::Ignored);
    return tiers;
}

// A rule's implementation key is its code: two entries with one code in the
// Blocking and Warning tiers would run one check twice.
std::optional<SelectorDiagnostic> check_duplicate_implementations(const RuleTiers& tiers) {
    std::map<std::string_view, std::string_view> seen;
    for (const Selection* tier : {&tiers.blocking, &tiers.warning})
        for (const facts::RuleMetadata* rule : *tier) {
            const std::string_view key = rule->code;
            auto [at, inserted] = seen.emplace(key, rule->code);
            if (!inserted)
                return SelectorDiagnostic(diag::DuplicateImplementation{std::string(at->second), rule->code,
                                                                        std::string(key)});
        }
    return std::nullopt;
}

}  // namespace

TierResolution resolve_rule_tiers(std::span<const facts::RuleMetadata* const> rules, const SelectorGroups& groups,
                                  const policy::RuleNamespaces& namespaces) {
    const CodeOrder codes(rules);
    if (auto d = validate_selector_groups(groups, codes, namespaces)) return std::move(*d);
    auto assigned = assign_tiers(rules, codes, groups, namespaces);
    if (auto* d = std::get_if<SelectorDiagnostic>(&assigned)) return std::move(*d);
    RuleTiers tiers = std::get<RuleTiers>(std::move(assigned));
    if (auto d = check_duplicate_implementations(tiers)) return std::move(*d);
    return tiers;
}

std::string selection_error_message(const policy::SelectorDiagnostic& diagnostic) {
    if (const auto* d = std::get_if<diag::InvalidSelector>(&diagnostic))
        return "malformed vesk rule selector: " + echo(d->selector);
    if (const auto* d = std::get_if<diag::SelectorMatchesNoConfiguredRule>(&diagnostic))
        return "vesk rule selector matches no rules: " + echo(d->selector);
    return "invalid vesk policy: " + echo(policy::debug_selector_diagnostic(diagnostic));
}

Result<Selection> select_rules(const Catalogue& catalogue, std::span<const std::string> select,
                               std::span<const std::string> ignore) {
    VESK_TRY_ASSIGN(const policy::RuleNamespaces namespaces,
                    policy::validate_rule_namespaces(policy::kStandardNamespace, policy::kCustomNamespace));
    Selection rules;
    rules.reserve(catalogue.size());
    for (const facts::RuleMetadata& entry : catalogue) rules.push_back(&entry);

    // First pass, `select` alone: does it pick a custom rule?
    TierResolution first = resolve_rule_tiers(rules, SelectorGroups{select, {}, {}}, namespaces);
    if (const auto* d = std::get_if<policy::SelectorDiagnostic>(&first)) return make_error(selection_error_message(*d));
    const Selection& first_blocking = std::get<RuleTiers>(first).blocking;
    bool selects_custom = false;
    for (const facts::RuleMetadata* rule : first_blocking)
        if (rule->custom) {
            selects_custom = true;
            break;
        }

    std::vector<std::string> extended;
    std::span<const std::string> final_select = select;
    if (selects_custom && !group_names(select, kCustomCoverageCode)) {
        extended.assign(select.begin(), select.end());
        extended.emplace_back(kCustomCoverageCode);
        final_select = extended;
    }

    TierResolution second = resolve_rule_tiers(rules, SelectorGroups{final_select, {}, ignore}, namespaces);
    if (const auto* d = std::get_if<policy::SelectorDiagnostic>(&second)) return make_error(selection_error_message(*d));
    return std::get<RuleTiers>(std::move(second)).blocking;
}

Result<std::string> selected_codes_for_request(std::string_view request_text) {
    auto request = facts::parse_resolve_rules_request(request_text);
    if (!request.ok()) return make_error("invalid vesk policy request: " + request.error());
    if (request->version != facts::kRequestVersion)
        return make_error("unsupported vesk native API version " + std::to_string(request->version) +
                          "; expected " + std::to_string(facts::kRequestVersion));
    VESK_TRY_STATUS(config::validate_config(request->config));
    VESK_TRY_ASSIGN(const Catalogue catalogue, build_rule_catalogue(request->custom_rules));
    VESK_TRY_ASSIGN(const Selection selection, select_rules(catalogue, request->config.select, request->config.ignore));
    std::string out;
    out.reserve(2 + selection.size() * 12);
    out += '[';
    for (std::size_t i = 0; i < selection.size(); ++i) {
        if (i > 0) out += ',';
        json::write_string(out, selection[i]->code);
    }
    out += ']';
    return out;
}

}  // namespace vesk::engine
