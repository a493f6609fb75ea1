// The name and layer rules: dependencies flow forward through the layers, tables are
// reached through the macros, names follow the grammar and live in their layer's
// folder, source tokens are current and approved, referenced models are named by the
// grammar, and the output contract is enforced.

#include <string>
#include <string_view>
#include <vector>

#include "sql/render.hpp"
#include "src/rules/_helpers/check/model_check.hpp"
#include "src/rules/analysis/model_name.hpp"
#include "src/rules/analysis/queries.hpp"
#include "src/rules/analysis/quoted.hpp"
#include "src/rules/layers/rules.hpp"

namespace vesk::rules::checks {
namespace {

constexpr std::string_view kGrammar = "<domain>__<layer>__<entity>[__<source>]";

// Appends the `ref_name` of every reference that is not exactly of kind "ref": those
// name sources, and their names are judged like a model name's source suffix.
void non_ref_reference_names(const std::vector<facts::Reference>& references, std::vector<std::string>& out) {
    for (const facts::Reference& reference : references)
        if (reference.ref_kind != "ref") out.push_back(reference.ref_name);
}

// A multi-part table name read directly, bypassing the macros. The position is the
// earliest start among the name's parts.
void check_raw_qualified_tables(const facts::Model& model, const facts::RuleMetadata& rule,
                                const sql::Relation& relation, std::vector<facts::Fault>& faults) {
    const auto* table = relation.as<sql::TableRelation>();
    if (table == nullptr || table->has_args || table->name.size() <= 1) return;
    sql::Pos start = table->name[0].pos;
    for (const sql::Ident& part : table->name)
        if (part.pos.line < start.line || (part.pos.line == start.line && part.pos.column < start.column))
            start = part.pos;
    faults.push_back(make_rule_fault_with_message(
        model, rule, position_of(start),
        "raw qualified table " + quote_text(sql::render_name(table->name)) + " bypasses the Velmoric graph"));
}

bool contains(const std::vector<std::string>& list, std::string_view text) {
    for (const std::string& entry : list)
        if (entry == text) return true;
    return false;
}

// Whether `needle` occurs as consecutive entries of `folders`, each compared whole.
bool holds_consecutive(const std::vector<std::string_view>& folders, const std::vector<std::string_view>& needle) {
    if (needle.empty() || folders.size() < needle.size()) return false;
    for (std::size_t start = 0; start + needle.size() <= folders.size(); ++start) {
        bool all = true;
        for (std::size_t i = 0; i < needle.size() && all; ++i) all = folders[start + i] == needle[i];
        if (all) return true;
    }
    return false;
}

}  // namespace

Status l001(ModelCheck& check) {
    const facts::Model& model = check.model();
    const facts::RuleMetadata* rule = check.rule("QVRTL001");
    const std::optional<ModelName>& own = check.model_name();
    if (rule == nullptr || !own) return {};
    const LayerClass own_class = classify_layer_token(own->layer);
    for (std::size_t index = 0; index < model.references.size(); ++index) {
        const facts::Reference& reference = model.references[index];
        if (reference.ref_kind != "ref") continue;
        // A referenced name outside the grammar is QVRTR301's to report.
        const std::optional<ModelName>& target = check.reference_name(index);
        if (!target || classify_layer_token(target->layer) <= own_class) continue;
        check.faults.push_back(make_rule_fault_with_message(
            model, *rule, std::nullopt,
            model.name + " reaches forward from " + own->layer + " to " + target->layer + " via " +
                reference.ref_name));
    }
    return {};
}

Status l101(ModelCheck& check) {
    const facts::RuleMetadata* rule = check.rule("QVRTL101");
    if (rule == nullptr) return {};
    // FROM-clause subqueries are not collected, so their relations are not visited.
    for (const sql::Query* query : check.queries()) {
        const auto* select = query->body->as<sql::Select>();
        if (select == nullptr) continue;
        for (const sql::FromItem* item : select->from) {
            check_raw_qualified_tables(check.model(), *rule, *item->relation, check.faults);
            for (const sql::Join* join : item->joins)
                check_raw_qualified_tables(check.model(), *rule, *join->relation, check.faults);
        }
    }
    return {};
}

Status r001(ModelCheck& check) {
    const facts::Model& model = check.model();
    const facts::RuleMetadata* rule = check.rule("QVRTR001");
    if (rule == nullptr) return {};
    if (const std::optional<ModelName>& parsed = check.model_name()) {
        const std::vector<std::string>& domains = check.context.config.domains;
        if (domains.empty() || contains(domains, parsed->domain)) return {};
        check.faults.push_back(make_rule_fault_with_message(
            model, *rule, std::nullopt,
            "model " + quote_text(model.name) + " uses unknown domain " + quote_text(parsed->domain),
            "Rename the model into a configured vesk domain, or add this domain to vesk.domains when it is an "
            "intentional project owner."));
        return {};
    }
    // Only the second part's first three bytes decide the message, whatever else makes
    // the name fail.
    const std::vector<std::string_view> parts = split_model_name(model.name);
    if (parts.size() >= 2 && parts[1].starts_with("int")) {
        check.faults.push_back(make_rule_fault_with_message(
            model, *rule, std::nullopt,
            "model " + quote_text(model.name) + " uses unsupported intermediate layer " + quote_text(parts[1])));
    } else {
        check.faults.push_back(make_rule_fault_with_message(
            model, *rule, std::nullopt, "model " + quote_text(model.name) + " does not follow " + std::string(kGrammar)));
    }
    return {};
}

Status r002(ModelCheck& check) {
    const facts::Model& model = check.model();
    const facts::RuleMetadata* rule = check.rule("QVRTR002");
    const std::optional<ModelName>& parsed = check.model_name();
    if (rule == nullptr || !parsed) return {};
    const std::vector<std::string_view> required = required_layer_folders(parsed->layer);
    // The path's folders: every part but the last, the file name.
    std::vector<std::string_view> folders;
    const std::string_view path = model.relative_path;
    for (std::size_t start = 0, slash = path.find('/'); slash != std::string_view::npos;
         start = slash + 1, slash = path.find('/', start))
        folders.push_back(path.substr(start, slash - start));
    if (holds_consecutive(folders, required)) return {};
    std::string folder;
    for (std::string_view name : required) {
        if (!folder.empty()) folder += '/';
        folder += name;
    }
    check.faults.push_back(make_rule_fault_with_message(
        model, *rule, std::nullopt,
        parsed->layer + " model " + quote_text(model.name) + " must live under a " + folder + "/ folder"));
    return {};
}

Status r201(ModelCheck& check) {
    const facts::Model& model = check.model();
    const config::VeskConfig& config = check.context.config;
    const facts::RuleMetadata* rule = check.rule("QVRTR201");
    if (rule == nullptr) return {};
    std::vector<std::string> tokens;
    if (const std::optional<ModelName>& parsed = check.model_name(); parsed && parsed->source)
        tokens.push_back(*parsed->source);
    non_ref_reference_names(model.references, tokens);
    // At most one fault: a retired token anywhere wins over an unapproved one.
    for (const std::string& token : tokens) {
        const auto retired = config.retired_source_tokens.find(token);
        if (retired == config.retired_source_tokens.end()) continue;
        check.faults.push_back(make_rule_fault_with_message(
            model, *rule, std::nullopt,
            "model " + quote_text(model.name) + " uses retired source token " + quote_text(token),
            "Rename the model's source token to " + quote_text(retired->second) +
                "; update references at the same model path."));
        return {};
    }
    if (config.approved_source_tokens.empty()) return {};
    for (const std::string& token : tokens) {
        if (contains(config.approved_source_tokens, token)) continue;
        check.faults.push_back(make_rule_fault_with_message(
            model, *rule, std::nullopt,
            "model " + quote_text(model.name) + " uses unapproved source token " + quote_text(token),
            "Rename the source suffix to a token listed in vesk.approved_source_tokens at this model path."));
        return {};
    }
    return {};
}

Status r301(ModelCheck& check) {
    const facts::Model& model = check.model();
    const facts::RuleMetadata* rule = check.rule("QVRTR301");
    if (rule == nullptr) return {};
    for (std::size_t index = 0; index < model.references.size(); ++index) {
        const facts::Reference& reference = model.references[index];
        if (reference.ref_kind != "ref" || check.reference_name(index)) continue;
        check.faults.push_back(make_rule_fault_with_message(
            model, *rule, std::nullopt, "reference " + quote_text(reference.ref_name) + " does not follow vesk model grammar",
            "Rename the referenced model to " + std::string(kGrammar) +
                " and update this __ref at the current model path."));
    }
    return {};
}

Status r401(ModelCheck& check) {
    const facts::Model& model = check.model();
    const facts::RuleMetadata* rule = check.rule("QVRTR401");
    if (rule == nullptr) return {};
    // Only the JSON string "enforced" passes; any other value or kind, or no value, fails.
    const auto contract = model.config.find("contract");
    if (contract != model.config.end() && contract->second.is_string() && contract->second.as_string() == "enforced")
        return {};
    check.faults.push_back(make_rule_fault(model, *rule, std::nullopt));
    return {};
}

}  // namespace vesk::rules::checks
