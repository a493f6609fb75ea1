#include "src/engine/selection.hpp"

#include <map>
#include <optional>
#include <unordered_set>

#include "platform/json/writer.hpp"
#include "src/config/validate.hpp"
#include "src/engine/catalogue.hpp"
#include "src/facts/request.hpp"

namespace vesk::engine {
namespace {

constexpr std::string_view kCustomCoverageCode = "QVRTX201";

using policy::SelectorDiagnostic;
using policy::Tier;
namespace diag = policy::diagnostic;

bool any_covers(std::span<const std::string_view> selectors, std::string_view code) {
    for (std::string_view selector : selectors)
        if (policy::selector_covers(selector, code)) return true;
    return false;
}

bool group_names(std::span<const std::string> selectors, std::string_view code) {
    for (const std::string& selector : selectors)
        if (selector == code) return true;
    return false;
}

// The first selector of a group that is not a selector or covers no rule.
std::optional<SelectorDiagnostic> check_selector_group(std::string_view group, std::span<const std::string> selectors,
                                                       std::span<const facts::RuleMetadata* const> rules,
                                                       const policy::RuleNamespaces& namespaces) {
    for (const std::string& selector : selectors) {
        if (!policy::is_rule_selector(namespaces, selector))
            return SelectorDiagnostic(diag::InvalidSelector{std::string(group), selector});
        bool covers_any = false;
        for (const facts::RuleMetadata* rule : rules)
            if (policy::selector_covers(selector, rule->code)) {
                covers_any = true;
                break;
            }
        if (!covers_any) return SelectorDiagnostic(diag::SelectorMatchesNoConfiguredRule{std::string(group), selector});
    }
    return std::nullopt;
}

std::optional<SelectorDiagnostic> validate_selector_groups(const SelectorGroups& groups,
                                                           std::span<const facts::RuleMetadata* const> rules,
                                                           const policy::RuleNamespaces& namespaces) {
    if (auto d = check_selector_group("select", groups.select, rules, namespaces)) return d;
    if (auto d = check_selector_group("warn", groups.warn, rules, namespaces)) return d;
    if (auto d = check_selector_group("ignore", groups.ignore, rules, namespaces)) return d;
    return std::nullopt;
}

std::variant<RuleTiers, SelectorDiagnostic> assign_tiers(std::span<const facts::RuleMetadata* const> rules,
                                                         const SelectorGroups& groups,
                                                         const policy::RuleNamespaces& namespaces) {
    RuleTiers tiers;
    tiers.ignored = expand_selector_group(rules, groups.ignore, false, namespaces);
    Selection selected = expand_selector_group(rules, groups.select, true, namespaces);
    std::unordered_set<std::string_view> ignored_codes;
    for (const facts::RuleMetadata* rule : tiers.ignored) ignored_codes.insert(rule->code);
    tiers.blocking.reserve(selected.size());
    for (const facts::RuleMetadata* rule : selected)
        if (!ignored_codes.contains(rule->code)) tiers.blocking.push_back(rule);
    tiers.warning = expand_selector_group(rules, groups.warn, true, namespaces);

    for (const facts::RuleMetadata* blocking : tiers.blocking)
        for (const facts::RuleMetadata* warning : tiers.warning)
            if (blocking->code == warning->code) return policy::tier_conflict(blocking->code, Tier::Blocking, Tier::Warning);
    for (const facts::RuleMetadata* warning : tiers.warning)
        for (const facts::RuleMetadata* ignored : tiers.ignored)
            if (warning->code == ignored->code) return policy::tier_conflict(warning->code, Tier::Warning, Tier::Ignored);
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

Selection expand_selector_group(std::span<const facts::RuleMetadata* const> rules,
                                std::span<const std::string> selectors, bool require_named_or_enabled,
                                const policy::RuleNamespaces& namespaces) {
    Selection result;
    // Only texts that are selectors cover anything; test each once.
    std::vector<std::string_view> valid;
    valid.reserve(selectors.size());
    for (const std::string& selector : selectors)
        if (policy::is_rule_selector(namespaces, selector)) valid.push_back(selector);
    if (valid.empty()) return result;
    for (const facts::RuleMetadata* rule : rules) {
        if (!policy::is_exact_rule_code(namespaces, rule->code)) continue;
        if (!any_covers(valid, rule->code)) continue;
        if (require_named_or_enabled && !rule->enabled_by_default && !group_names(selectors, rule->code)) continue;
        result.push_back(rule);
    }
    return result;
}

TierResolution resolve_rule_tiers(std::span<const facts::RuleMetadata* const> rules, const SelectorGroups& groups,
                                  const policy::RuleNamespaces& namespaces) {
    if (auto d = validate_selector_groups(groups, rules, namespaces)) return std::move(*d);
    auto assigned = assign_tiers(rules, groups, namespaces);
    if (auto* d = std::get_if<SelectorDiagnostic>(&assigned)) return std::move(*d);
    RuleTiers tiers = std::get<RuleTiers>(std::move(assigned));
    if (auto d = check_duplicate_implementations(tiers)) return std::move(*d);
    return tiers;
}

std::string selection_error_message(const policy::SelectorDiagnostic& diagnostic) {
    if (const auto* d = std::get_if<diag::InvalidSelector>(&diagnostic))
        return "malformed vesk rule selector: " + d->selector;
    if (const auto* d = std::get_if<diag::SelectorMatchesNoConfiguredRule>(&diagnostic))
        return "vesk rule selector matches no rules: " + d->selector;
    return "invalid vesk policy: " + policy::debug_selector_diagnostic(diagnostic);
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
