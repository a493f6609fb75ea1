// The CTE structure rules. A model is expected to pull each dependency in through its
// own import CTE (a passthrough select of one __ref or __source call), keep its logic
// in later top-level CTEs, and end in a terminal SELECT that only passes the last CTE
// through.

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/glob/glob.hpp"
#include "sql/render.hpp"
#include "src/config/validate.hpp"
#include "src/rules/_helpers/check/model_check.hpp"
#include "src/rules/analysis/model_name.hpp"
#include "src/rules/analysis/queries.hpp"
#include "src/rules/analysis/quoted.hpp"
#include "src/rules/analysis/select_analysis.hpp"
#include "src/rules/structure/rules.hpp"

namespace vesk::rules {
namespace {

bool has_group_by(const sql::Select& select) {
    return select.group_by.kind == sql::GroupByKind::All || !select.group_by.exprs.empty();
}

bool has_join(const sql::Select& select) {
    return std::any_of(select.from.begin(), select.from.end(),
                       [](const sql::FromItem* item) { return !item->joins.empty(); });
}

bool has_star_item(const sql::Select& select) {
    return std::any_of(select.projection.begin(), select.projection.end(), [](const sql::SelectItem* item) {
        return item->item_kind == sql::SelectItemKind::Wildcard ||
               item->item_kind == sql::SelectItemKind::QualifiedWildcard;
    });
}

bool has_positional_quantifier(const sql::SetOperation& operation) {
    switch (operation.quantifier) {
        case sql::SetQuantifier::ByName:
        case sql::SetQuantifier::AllByName:
        case sql::SetQuantifier::DistinctByName: return false;
        default: return true;
    }
}

const sql::QueryBody* unwrap_parens(const sql::QueryBody* body) {
    while (const auto* paren = body->as<sql::ParenQuery>()) body = paren->query->body;
    return body;
}

// Whether a body holds a star branch, memoised per body, so that a long chain of set
// operations is judged in one pass and without recursion: each set operation is
// answered once, after its two branches.
class SetStarIndex {
public:
    bool has_star(const sql::QueryBody& root);

private:
    std::unordered_map<const sql::QueryBody*, bool> known_;
};

// A plain SELECT holds a star item; a set operation holds when a branch does; a
// parenthesised query holds when a plain SELECT among its collected queries does.
bool SetStarIndex::has_star(const sql::QueryBody& root) {
    if (const auto found = known_.find(&root); found != known_.end()) return found->second;
    std::vector<std::pair<const sql::QueryBody*, bool>> stack{{&root, false}};
    while (!stack.empty()) {
        const auto [body, branches_known] = stack.back();
        stack.pop_back();
        if (known_.contains(body)) continue;
        if (const auto* operation = body->as<sql::SetOperation>()) {
            if (branches_known) {
                known_[body] = known_.at(operation->left) || known_.at(operation->right);
            } else {
                stack.emplace_back(body, true);
                stack.emplace_back(operation->right, false);
                stack.emplace_back(operation->left, false);
            }
        } else if (const auto* select = body->as<sql::Select>()) {
            known_[body] = has_star_item(*select);
        } else if (const auto* paren = body->as<sql::ParenQuery>()) {
            // Only the plain SELECTs among the collected queries count: a branch such as
            // "(select a from x union select * from y)" does not hold a star here.
            bool star = false;
            for (const sql::Query* query : collect_queries(*paren->query)) {
                const auto* inner = query->body->as<sql::Select>();
                if (inner != nullptr && has_star_item(*inner)) {
                    star = true;
                    break;
                }
            }
            known_[body] = star;
        } else {
            known_[body] = false;
        }
    }
    return known_.at(&root);
}

void check_set_operation_stars(const facts::Model& model, const facts::RuleMetadata& rule, const sql::QueryBody& body,
                               std::vector<facts::Fault>& faults, SetStarIndex& stars) {
    // Pre-order: an operation's own fault, then everything in its left branch, then its
    // right branch.
    std::vector<const sql::QueryBody*> pending{&body};
    while (!pending.empty()) {
        const sql::QueryBody* current = unwrap_parens(pending.back());
        pending.pop_back();
        const auto* operation = current->as<sql::SetOperation>();
        if (operation == nullptr) continue;
        if (has_positional_quantifier(*operation) &&
            (stars.has_star(*operation->left) || stars.has_star(*operation->right)))
            faults.push_back(make_rule_fault(model, rule, std::nullopt));
        pending.push_back(operation->right);
        pending.push_back(operation->left);
    }
}

}  // namespace

// The select_star_allow patterns, checked in order (the first bad one is the error of
// every model that checks select stars) and compiled once, all merged into one set
// where they fit.
struct SelectStarAllowPatterns {
    std::optional<std::string> error;  // the first bad pattern's
    std::optional<glob::GlobSet> set;
    std::vector<glob::Glob> globs;  // when they could not be merged

    // Whether some pattern matches the whole path.
    bool allows(std::string_view path) const {
        if (set) return set->is_match(path);
        return std::any_of(globs.begin(), globs.end(), [&](const glob::Glob& glob) { return glob.is_match(path); });
    }
};

namespace {

std::shared_ptr<const SelectStarAllowPatterns> compile_select_star_allow(
    const std::vector<config::SelectStarAllow>& allow) {
    // Compiling fails exactly where checking would, so the patterns are compiled in
    // order and the first that fails is the one reported.
    auto patterns = std::make_shared<SelectStarAllowPatterns>();
    for (const config::SelectStarAllow& entry : allow)
        for (const std::string& pattern : entry.paths) {
            Result<glob::Glob> glob = glob::Glob::compile(pattern, config::kModelPathGlobOptions);
            if (!glob.ok()) {
                patterns->error = glob.error();
                return patterns;
            }
            patterns->globs.push_back(std::move(glob).value());
        }
    if (patterns->globs.size() > 1) {
        Result<glob::GlobSet> set = glob::GlobSet::build(std::move(patterns->globs));
        if (set.ok()) {
            patterns->set = std::move(set).value();
            patterns->globs.clear();
        }
    }
    return patterns;
}

}  // namespace

namespace checks {

// The logic sits in top-level CTEs: the body is a plain SELECT over a WITH list, and
// filters, grouping and joins are not in it.
Status s001(ModelCheck& check) {
    const facts::RuleMetadata* rule = check.rule("QVRTS001");
    if (rule == nullptr) return {};
    const auto* select = check.query.body->as<sql::Select>();
    const bool in_ctes = select != nullptr && check.query.with != nullptr && !check.query.with->ctes.empty() &&
                         select->where == nullptr && !has_group_by(*select) && !has_join(*select);
    if (!in_ctes) check.faults.push_back(make_rule_fault(check.model(), *rule, std::nullopt));
    return {};
}

// The terminal SELECT reads the last CTE, by its name exactly as written, and only
// passes its columns through.
Status s002(ModelCheck& check) {
    const facts::RuleMetadata* rule = check.rule("QVRTS002");
    if (rule == nullptr || check.query.with == nullptr || check.query.with->ctes.empty()) return {};
    const sql::Cte& last = *check.query.with->ctes.back();
    const auto* select = check.query.body->as<sql::Select>();
    bool reads_last = false;
    if (select != nullptr && select->from.size() == 1 && select->from[0]->joins.empty()) {
        const auto* table = select->from[0]->relation->as<sql::TableRelation>();
        // The rendering keeps quotes and dots, so a quoted or qualified name never matches.
        reads_last = table != nullptr && !table->has_args && sql::render_name(table->name) == last.name.value;
    }
    if (!reads_last) {
        check.faults.push_back(make_rule_fault_with_message(check.model(), *rule, std::nullopt,
                                                            "terminal SELECT must read from the final top-level CTE"));
    } else if (!is_simple_select(*select) || !check.query.pipes.empty()) {
        // Pipe operators after the terminal SELECT are logic outside the final CTE too.
        check.faults.push_back(make_rule_fault_with_message(check.model(), *rule, std::nullopt,
                                                            "terminal SELECT contains logic outside the final CTE"));
    }
    return {};
}

// Each __ref / __source call sits alone in its own import CTE, before the logic; every
// call of the text must be covered by exactly one such CTE.
Status s101(ModelCheck& check) {
    const facts::RuleMetadata* rule = check.rule("QVRTS101");
    if (rule == nullptr) return {};
    std::vector<std::string> covered;
    for (const CteSummary& cte : check.ctes) {
        if (!cte.imports) continue;
        if (cte.imports->size() == 1) covered.push_back(cte.imports->front());
        for (ImportIssue issue : cte.issues) {
            std::string message = "import CTE " + quote_text(cte.name);
            switch (issue) {
                case ImportIssue::MultipleDependencies: message += " reads multiple dependencies"; break;
                case ImportIssue::AfterLogical: message += " appears after logical CTEs"; break;
                case ImportIssue::TransformationLogic: message += " contains transformation logic"; break;
            }
            check.faults.push_back(
                make_rule_fault_with_message(check.model(), *rule, position_of(cte.position), std::move(message)));
        }
    }
    std::vector<std::string> written = check.macro_references;
    std::sort(written.begin(), written.end());
    std::sort(covered.begin(), covered.end());
    const bool repeated = std::adjacent_find(written.begin(), written.end()) != written.end();
    if (repeated || written != covered) {
        check.faults.push_back(make_rule_fault_with_message(
            check.model(), *rule, std::nullopt, "each __ref/__source must appear once in its own top-level import CTE"));
    }
    return {};
}

// SELECT * only in passthrough import CTEs, or, for a model that select_star_allow
// lets through, as the whole projection of a SELECT.
Status s201(ModelCheck& check) {
    static constexpr std::string_view kMixedStarRemediation =
        "SELECT *, a, b mixes a passthrough star with derived columns. The * exemption permits a lone SELECT * "
        "only. Move a and b into an earlier CTE so they are computed upstream, leaving the final select a pure "
        "SELECT *. If you need those columns in the output, drop the * exemption and enumerate every column "
        "explicitly.";
    const facts::RuleMetadata* rule = check.rule("QVRTS201");
    if (rule == nullptr) return {};

    // The patterns are compiled here, not when the configuration is validated, so a bad
    // one fails exactly the evaluations that check select stars. Every pattern is
    // checked, in order, before any is matched, so the first bad one always wins. They
    // are compiled once for the evaluation (kept in its memo) and matched only once a
    // star needs the answer.
    std::shared_ptr<const SelectStarAllowPatterns> patterns;
    if (EvaluationMemo* memo = check.context.memo) {
        if (!memo->select_star_allow)
            memo->select_star_allow = compile_select_star_allow(check.context.config.select_star_allow);
        patterns = memo->select_star_allow;
    } else {
        patterns = compile_select_star_allow(check.context.config.select_star_allow);
    }
    if (patterns->error) return make_error(*patterns->error);
    std::optional<bool> allowed;

    // Stars of passthrough import CTEs are exempt. A passthrough query is one plain
    // SELECT without a WITH, so it is the only query collect_queries would list for it.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> exempt;
    if (check.query.with != nullptr) {
        const auto ctes = check.query.with->ctes;
        for (std::size_t i = 0; i < ctes.size() && i < check.ctes.size(); ++i) {
            if (!check.ctes[i].passthrough) continue;
            if (const auto* select = ctes[i]->query->body->as<sql::Select>())
                for (Position star : select_wildcard_items(*select)) exempt.emplace_back(star.line, star.column);
        }
    }
    auto exempted = [&](Position star) {
        return std::find(exempt.begin(), exempt.end(), std::pair<std::uint64_t, std::uint64_t>{star.line, star.column}) !=
               exempt.end();
    };

    for (const sql::Query* query : check.queries()) {
        const auto* select = query->body->as<sql::Select>();
        if (select == nullptr) continue;
        for (Position star : select_wildcard_items(*select)) {
            if (exempted(star)) continue;
            if (!allowed) allowed = patterns->allows(check.model().relative_path);
            if (!*allowed) {
                check.faults.push_back(make_rule_fault(check.model(), *rule, star));
            } else if (select->projection.size() > 1) {
                check.faults.push_back(make_rule_fault_with_message(check.model(), *rule, star, rule->message,
                                                                    std::string(kMixedStarRemediation)));
            }
        }
    }
    return {};
}

// No positional set operation (UNION, INTERSECT, EXCEPT without BY NAME) with a star
// branch. A set operation inside a parenthesised body is reached once from every
// collected query whose body leads to it, and reported each time.
Status s202(ModelCheck& check) {
    const facts::RuleMetadata* rule = check.rule("QVRTS202");
    if (rule == nullptr) return {};
    SetStarIndex stars;
    for (const sql::Query* query : check.queries())
        check_set_operation_stars(check.model(), *rule, *query->body, check.faults, stars);
    return {};
}

// One WITH clause at most, and only the model's own.
Status s301(ModelCheck& check) {
    const facts::RuleMetadata* rule = check.rule("QVRTS301");
    if (rule == nullptr) return {};
    const std::vector<const sql::Query*>& queries = check.queries();
    const auto with_clauses =
        std::count_if(queries.begin(), queries.end(), [](const sql::Query* query) { return query->with != nullptr; });
    if (with_clauses > (check.query.with != nullptr ? 1 : 0))
        check.faults.push_back(make_rule_fault(check.model(), *rule, std::nullopt));
    return {};
}

Status s302(ModelCheck& check) {
    const facts::RuleMetadata* rule = check.rule("QVRTS302");
    if (rule == nullptr) return {};
    if (check.query.with != nullptr && check.query.with->recursive)
        check.faults.push_back(make_rule_fault(check.model(), *rule, std::nullopt));
    return {};
}

// A view's name carries the view marker of its layer (stg_v, int_v, mart_v), and only
// a view's name does. A name outside the grammar is left to the naming rules.
Status s401(ModelCheck& check) {
    const facts::RuleMetadata* rule = check.rule("QVRTS401");
    if (rule == nullptr) return {};
    const std::optional<ModelName>& name = check.model_name();
    if (!name) return {};
    const auto& config = check.model().config;
    const auto materialized = config.find("materialized");
    const bool view = materialized != config.end() && materialized->second.is_string() &&
                      materialized->second.as_string() == "view";
    if (view != name->is_view) check.faults.push_back(make_rule_fault(check.model(), *rule, std::nullopt));
    return {};
}

}  // namespace checks
}  // namespace vesk::rules
