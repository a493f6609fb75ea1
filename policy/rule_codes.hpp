#pragma once
// Rule codes, rule selectors, selection tiers and the diagnostics of rule selection.
//
// A rule code is a namespace, one capital letter and three digits ("QVRTR501",
// "XQVRTA001"). A selector names rules by a prefix of their codes: any non-empty
// prefix of a namespace, or a namespace, one capital letter and up to three digits.
// Every test works on bytes: lower case and non-ASCII text never pass.

#include <string>
#include <string_view>
#include <variant>

#include "platform/base/result.hpp"

namespace vesk::policy {

// The namespaces this system always uses: built-in rules and custom rules.
inline constexpr std::string_view kStandardNamespace = "QVRT";
inline constexpr std::string_view kCustomNamespace = "XQVRT";

// The pair of rule-code namespaces. A value exists only when both texts are
// non-empty runs of 'A'..'Z', the custom one begins with 'X', and they differ;
// validate_rule_namespaces is the only way to make one.
class RuleNamespaces {
public:
    const std::string& standard_namespace() const noexcept { return standard_; }
    const std::string& custom_namespace() const noexcept { return custom_; }

private:
    RuleNamespaces(std::string standard, std::string custom)
        : standard_(std::move(standard)), custom_(std::move(custom)) {}
    friend Result<RuleNamespaces> validate_rule_namespaces(std::string_view, std::string_view);

    std::string standard_;
    std::string custom_;
};

// The one failure text of validate_rule_namespaces; callers pass it up unchanged.
inline constexpr std::string_view kInvalidRuleNamespacesMessage =
    "rule namespaces must be distinct ASCII uppercase names and the custom namespace must start with X";

Result<RuleNamespaces> validate_rule_namespaces(std::string_view standard_namespace,
                                                std::string_view custom_namespace);

// validate_rule_namespaces(kStandardNamespace, kCustomNamespace), which cannot fail.
RuleNamespaces default_rule_namespaces();

// A namespace followed by exactly one capital letter and three digits.
bool is_exact_rule_code(const RuleNamespaces& namespaces, std::string_view text) noexcept;

// A non-empty prefix of either namespace, or a namespace followed by one capital
// letter and zero to three digits.
bool is_rule_selector(const RuleNamespaces& namespaces, std::string_view text) noexcept;

// A selector covers a rule when the rule's code begins with the selector's bytes.
inline bool selector_covers(std::string_view selector, std::string_view code) noexcept {
    return code.substr(0, selector.size()) == selector;
}

// Selection tier of a rule, in tier order. The selector groups "select", "warn" and
// "ignore" feed them in that order.
enum class Tier { Blocking, Warning, Ignored };

// The tier's name, which is also its debug text.
std::string_view tier_name(Tier tier) noexcept;

namespace diagnostic {
struct InvalidSelector {
    std::string group;
    std::string selector;
};
struct SelectorMatchesNoConfiguredRule {
    std::string group;
    std::string selector;
};
struct SelectorMatchesOnlyInapplicableRules {
    std::string group;
    std::string selector;
    bool exact;
};
struct TierConflict {
    std::string code;
    Tier first;
    Tier second;
};
struct DuplicateImplementation {
    std::string first_code;
    std::string second_code;
    std::string implementation_code;
};
}  // namespace diagnostic

// What rule selection reports about its selectors. The variant order is part of the
// contract (index() is the diagnostic's number).
using SelectorDiagnostic = std::variant<
    diagnostic::InvalidSelector, diagnostic::SelectorMatchesNoConfiguredRule,
    diagnostic::SelectorMatchesOnlyInapplicableRules, diagnostic::TierConflict,
    diagnostic::DuplicateImplementation>;

SelectorDiagnostic tier_conflict(std::string_view code, Tier first, Tier second);

// The diagnostic's debug text, which users see inside "invalid vesk policy: {}":
// its name, " { ", each field as "name: value" joined by ", ", and " }". Texts are
// quoted with debug escapes, tiers written by name, booleans as true or false.
// Example: TierConflict { code: "QVRTR501", first: Blocking, second: Warning }
std::string debug_selector_diagnostic(const SelectorDiagnostic& diagnostic);

}  // namespace vesk::policy
