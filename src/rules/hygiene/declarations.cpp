// Declarations seen across the whole request, with the first model: enum domains
// declared twice (QVRTH101), and public enum and constant files outside a configured
// domain folder (QVRTH201). Faults come in the order their causes are met.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "platform/json/writer.hpp"
#include "src/rules/_helpers/check/support.hpp"
#include "src/rules/analysis/paths.hpp"
#include "src/rules/hygiene/rules.hpp"
#include "src/rules/model_rules.hpp"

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

}  // namespace

namespace checks {

void h101(const ModelRuleContext& context, const facts::RuleMetadata& rule, std::vector<facts::Fault>& faults) {
    const facts::EvaluateRequest& request = context.request;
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
        faults.push_back(make_fault(rule, declaration.relative_path, std::move(message), rule.remediation));
        entry->second = &declaration;
    };
    for (const facts::Declaration& declaration : request.public_enums) visit(declaration);
    for (const facts::Model& model : request.models)
        for (const facts::Declaration& declaration : model.enum_declarations) visit(declaration);
}

void h201(const ModelRuleContext& context, const facts::RuleMetadata& rule, std::vector<facts::Fault>& faults) {
    const facts::EvaluateRequest& request = context.request;
    const std::vector<std::string>& domains = context.config.domains;
    std::string domain_choice = domains.empty() ? "<domain>" : "";
    for (std::size_t i = 0; i < domains.size(); ++i) {
        if (i > 0) domain_choice += '|';
        domain_choice += domains[i];
    }

    const auto visit = [&](const facts::Declaration& declaration) {
        // role folder / domain / file at least; empty segments count.
        const std::vector<std::string_view> segments = split_segments(declaration.relative_path);
        if (segments.size() >= 3 &&
            (domains.empty() || std::find(domains.begin(), domains.end(), segments[1]) != domains.end()))
            return;
        std::string message = "public declaration ";
        message += declaration.name;
        message += " has no configured domain folder";
        std::string remediation = "Move this declaration under ";
        remediation += segments.front();
        remediation += '/';
        remediation += domain_choice;
        remediation += "/ at this file path.";
        faults.push_back(make_fault(rule, declaration.relative_path, std::move(message), std::move(remediation)));
    };
    for (const facts::Declaration& declaration : request.public_enums) visit(declaration);
    for (const facts::Declaration& declaration : request.public_constants) visit(declaration);
}

}  // namespace checks
}  // namespace vesk::rules
