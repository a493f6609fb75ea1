#include "src/rules/models/project_wide.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "platform/json/writer.hpp"
#include "src/rules/_helpers/evaluation/model_check.hpp"
#include "src/rules/models/blocks.hpp"

namespace vesk::rules {
namespace {

// One text per enum domain: the members as (name, value) pairs, sorted, each written
// as its JSON-escaped name and its compact value. Two declarations get the same text
// exactly when their pairs are the same collection, member order aside and repeats
// counted. The compact form keeps a number's class (1 and 1.0 differ, 1.0 and 1.00 and
// 100.0 and 1e2 read to the same float and are written alike) and an object's key
// order, and both the escaped name and the written value end where they are seen to.
// A member value's compact text, with a negative zero written as zero: -0.0 and 0.0 are
// the same number, though the JSON writer keeps the sign. Only a number token outside a
// string is touched, and "-0.05" is not a zero.
std::string domain_value_text(const json::Value& value) {
    std::string text = json::to_string(value);
    if (text.find("-0.0") == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            out += c;
            if (c == '\\' && i + 1 < text.size()) out += text[++i];
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') in_string = true;
        const bool negative_zero = c == '-' && text.compare(i, 4, "-0.0") == 0 &&
                                   (i + 4 == text.size() || text[i + 4] < '0' || text[i + 4] > '9');
        if (!negative_zero) out += c;
    }
    return out;
}

std::string enum_domain(const facts::Declaration& declaration) {
    std::vector<std::pair<std::string_view, std::string>> pairs;
    pairs.reserve(declaration.members.size());
    for (const facts::DeclarationMember& member : declaration.members)
        pairs.emplace_back(member.name, domain_value_text(member.value));
    std::sort(pairs.begin(), pairs.end());
    std::string domain;
    for (const auto& [name, value] : pairs) {
        json::write_string(domain, name);
        domain += ':';
        domain += value;
        domain += ',';
    }
    return domain;
}

// The path's first segment and, when there are at least three, its second; empty
// segments count.
struct PathSegments {
    std::string_view first;
    std::string_view second;
    bool three_or_more = false;
};

PathSegments split_declaration_path(std::string_view path) {
    PathSegments segments;
    const std::size_t first_end = path.find('/');
    segments.first = path.substr(0, first_end);
    if (first_end == std::string_view::npos) return segments;
    const std::size_t second_end = path.find('/', first_end + 1);
    if (second_end == std::string_view::npos) return segments;
    segments.second = path.substr(first_end + 1, second_end - first_end - 1);
    segments.three_or_more = true;
    return segments;
}

}  // namespace

void check_duplicate_enums(const facts::EvaluateRequest& request, const facts::RuleMetadata& rule,
                           std::vector<facts::Fault>& faults) {
    // Each domain maps to the latest declaration seen with it, so a repeat names the
    // most recent earlier one.
    std::map<std::string, const facts::Declaration*> latest;
    const auto visit = [&](const facts::Declaration& declaration) {
        auto [entry, inserted] = latest.try_emplace(enum_domain(declaration), &declaration);
        if (inserted) return;
        std::string message = "enum ";
        message += declaration.name;
        message += " duplicates ";
        message += entry->second->name;
        faults.push_back(make_fault(rule.code, declaration.relative_path, std::move(message), rule.remediation));
        entry->second = &declaration;
    };
    for (const facts::Declaration& declaration : request.public_enums) visit(declaration);
    for (const facts::Model& model : request.models)
        for (const facts::Declaration& declaration : model.enum_declarations) visit(declaration);
}

void check_declaration_domain_placement(const facts::EvaluateRequest& request, const std::vector<std::string>& domains,
                                        const facts::RuleMetadata& rule, std::vector<facts::Fault>& faults) {
    std::string domain_choice = domains.empty() ? "<domain>" : "";
    for (std::size_t i = 0; i < domains.size(); ++i) {
        if (i > 0) domain_choice += '|';
        domain_choice += domains[i];
    }

    const auto visit = [&](const facts::Declaration& declaration) {
        const PathSegments segments = split_declaration_path(declaration.relative_path);
        if (segments.three_or_more &&
            (domains.empty() || std::find(domains.begin(), domains.end(), segments.second) != domains.end()))
            return;
        std::string message = "public declaration ";
        message += declaration.name;
        message += " has no configured domain folder";
        std::string remediation = "Move this declaration under ";
        remediation += segments.first;
        remediation += '/';
        remediation += domain_choice;
        remediation += "/ at this file path.";
        faults.push_back(make_fault(rule.code, declaration.relative_path, std::move(message), std::move(remediation)));
    };
    for (const facts::Declaration& declaration : request.public_enums) visit(declaration);
    for (const facts::Declaration& declaration : request.public_constants) visit(declaration);
}

void check_custom_rule_harness_cases(const std::vector<facts::CustomRule>& custom_rules,
                                     const config::ThresholdMap& thresholds, const facts::SelectedRuleMap& selected,
                                     const facts::RuleMetadata& rule, std::vector<facts::Fault>& faults) {
    const auto configured = thresholds.find("min_custom_rule_test_cases");
    const std::uint32_t required = configured == thresholds.end() ? 1 : configured->second;
    if (required == 0) return;  // 0 switches the rule off
    for (const facts::CustomRule& custom : custom_rules) {
        if (!selected.contains(custom.code) || custom.test_case_count >= required) continue;
        std::string message = "custom rule ";
        message += custom.code;
        message += " has ";
        message += std::to_string(custom.test_case_count);
        message += " harness cases; ";
        message += std::to_string(required);
        message += " required";
        faults.push_back(facts::Fault{rule.code, custom.source.value_or("vesk"),
                                      custom.source_line == 0 ? 1 : custom.source_line,
                                      custom.source_column == 0 ? 1 : custom.source_column, std::move(message),
                                      rule.remediation});
    }
}

bool is_project_wide_model_fault(const facts::Fault& fault) {
    return fault.code == "QVRTH101" || fault.code == "QVRTH201" || fault.code == "QVRTX201";
}

std::vector<facts::Fault> evaluate_project_wide_model_rules(const ModelRuleContext& context) {
    std::vector<facts::Fault> faults;
    if (!context.run_project_rules) return faults;
    const auto rule = [&](std::string_view code) -> const facts::RuleMetadata* {
        const auto found = context.selected.find(code);
        return found == context.selected.end() ? nullptr : found->second;
    };
    if (const facts::RuleMetadata* h101 = rule("QVRTH101")) check_duplicate_enums(context.request, *h101, faults);
    if (const facts::RuleMetadata* h201 = rule("QVRTH201"))
        check_declaration_domain_placement(context.request, context.config.domains, *h201, faults);
    if (const facts::RuleMetadata* x201 = rule("QVRTX201"))
        check_custom_rule_harness_cases(context.request.custom_rules, context.config.thresholds, context.selected,
                                        *x201, faults);
    return faults;
}

namespace blocks {

Status h101(ModelCheck& check) {
    if (const facts::RuleMetadata* rule = check.rule("QVRTH101"))
        check_duplicate_enums(check.context.request, *rule, check.faults);
    return {};
}

Status h201(ModelCheck& check) {
    if (const facts::RuleMetadata* rule = check.rule("QVRTH201"))
        check_declaration_domain_placement(check.context.request, check.context.config.domains, *rule, check.faults);
    return {};
}

Status x201(ModelCheck& check) {
    if (const facts::RuleMetadata* rule = check.rule("QVRTX201"))
        check_custom_rule_harness_cases(check.context.request.custom_rules, check.context.config.thresholds,
                                        check.context.selected, *rule, check.faults);
    return {};
}

}  // namespace blocks
}  // namespace vesk::rules
