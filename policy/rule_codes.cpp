#include "policy/rule_codes.hpp"

#include "platform/unicode/printable.hpp"

namespace vesk::policy {
namespace {

constexpr bool is_capital(char c) noexcept { return c >= 'A' && c <= 'Z'; }
constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

bool is_capital_name(std::string_view text) noexcept {
    if (text.empty()) return false;
    for (char c : text)
        if (!is_capital(c)) return false;
    return true;
}

bool starts_with(std::string_view text, std::string_view prefix) noexcept {
    return text.substr(0, prefix.size()) == prefix;
}

// The namespace, then exactly one capital letter and three digits.
bool is_exact_in(std::string_view ns, std::string_view text) noexcept {
    if (text.size() != ns.size() + 4 || !starts_with(text, ns)) return false;
    const std::string_view rest = text.substr(ns.size());
    return is_capital(rest[0]) && is_digit(rest[1]) && is_digit(rest[2]) && is_digit(rest[3]);
}

// A prefix of the namespace, or the namespace, one capital letter and 0-3 digits.
bool is_selector_in(std::string_view ns, std::string_view text) noexcept {
    if (text.size() <= ns.size()) return starts_with(ns, text);
    if (!starts_with(text, ns)) return false;
    const std::string_view rest = text.substr(ns.size());
    if (rest.size() > 4 || !is_capital(rest[0])) return false;
    for (std::size_t i = 1; i < rest.size(); ++i)
        if (!is_digit(rest[i])) return false;
    return true;
}

template <class... Ts>
struct overloaded : Ts... { using Ts::operator()...; };
template <class... Ts>
overloaded(Ts...) -> overloaded<Ts...>;

// Writes "name: value" fields after "Name { " and closes with " }".
class DebugStruct {
public:
    DebugStruct(std::string& out, std::string_view name) : out_(out) {
        out_ += name;
        out_ += " { ";
    }
    DebugStruct& text(std::string_view name, std::string_view value) {
        key(name);
        unicode::append_debug_quoted(out_, value);
        return *this;
    }
    DebugStruct& tier(std::string_view name, Tier value) {
        key(name);
        out_ += tier_name(value);
        return *this;
    }
    DebugStruct& boolean(std::string_view name, bool value) {
        key(name);
        out_ += value ? "true" : "false";
        return *this;
    }
    void finish() { out_ += " }"; }

private:
    void key(std::string_view name) {
        if (!first_) out_ += ", ";
        first_ = false;
        out_ += name;
        out_ += ": ";
    }
    std::string& out_;
    bool first_ = true;
};

}  // namespace

Result<RuleNamespaces> validate_rule_namespaces(std::string_view standard_namespace,
                                                std::string_view custom_namespace) {
    if (!is_capital_name(standard_namespace) || !is_capital_name(custom_namespace) ||
        custom_namespace.front() != 'X' || standard_namespace == custom_namespace)
        return make_error(std::string(kInvalidRuleNamespacesMessage));
    return RuleNamespaces(std::string(standard_namespace), std::string(custom_namespace));
}

RuleNamespaces default_rule_namespaces() {
    return validate_rule_namespaces(kStandardNamespace, kCustomNamespace).value();
}

bool is_exact_rule_code(const RuleNamespaces& namespaces, std::string_view text) noexcept {
    return is_exact_in(namespaces.standard_namespace(), text) ||
           is_exact_in(namespaces.custom_namespace(), text);
}

bool is_rule_selector(const RuleNamespaces& namespaces, std::string_view text) noexcept {
    if (text.empty()) return false;
    return is_selector_in(namespaces.standard_namespace(), text) ||
           is_selector_in(namespaces.custom_namespace(), text);
}

std::string_view tier_name(Tier tier) noexcept {
    switch (tier) {
        case Tier::Blocking: return "Blocking";
        case Tier::Warning: return "Warning";
        case Tier::Ignored: return "Ignored";
    }
    return "Ignored";
}

SelectorDiagnostic tier_conflict(std::string_view code, Tier first, Tier second) {
    return diagnostic::TierConflict{std::string(code), first, second};
}

std::string debug_selector_diagnostic(const SelectorDiagnostic& d) {
    using namespace diagnostic;
    std::string out;
    std::visit(overloaded{
                   [&](const InvalidSelector& v) {
                       DebugStruct(out, "InvalidSelector")
                           .text("group", v.group).text("selector", v.selector).finish();
                   },
                   [&](const SelectorMatchesNoConfiguredRule& v) {
                       DebugStruct(out, "SelectorMatchesNoConfiguredRule")
                           .text("group", v.group).text("selector", v.selector).finish();
                   },
                   [&](const SelectorMatchesOnlyInapplicableRules& v) {
                       DebugStruct(out, "SelectorMatchesOnlyInapplicableRules")
                           .text("group", v.group).text("selector", v.selector)
                           .boolean("exact", v.exact).finish();
                   },
                   [&](const TierConflict& v) {
                       DebugStruct(out, "TierConflict")
                           .text("code", v.code).tier("first", v.first)
                           .tier("second", v.second).finish();
                   },
                   [&](const DuplicateImplementation& v) {
                       DebugStruct(out, "DuplicateImplementation")
                           .text("first_code", v.first_code).text("second_code", v.second_code)
                           .text("implementation_code", v.implementation_code).finish();
                   },
               },
               d);
    return out;
}

}  // namespace vesk::policy
