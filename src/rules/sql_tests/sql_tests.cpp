// SQL unit-test and scenario files: canonical roots, file-name grammar, folders that
// mirror the tested resources, structured TEST names and concrete scenario labels.

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/unicode/white_space.hpp"
#include "src/rules/_helpers/check/project_check.hpp"
#include "src/rules/analysis/paths.hpp"
#include "src/rules/sql_tests/labels.hpp"
#include "src/rules/sql_tests/rules.hpp"

namespace vesk::rules {
namespace {

using Components = std::vector<std::string_view>;

// These are the canonical roots. t001 requires a fact's declared ownership root to equal one of
// these exactly and its path to lie below it, and expected unit-test folders are built beneath
// kUnitRoot.
constexpr std::string_view kUnitRoot = "tests/unit";
constexpr std::string_view kScenarioRoot = "tests/scenarios";

// The file name without a final ".sql" (removed only when present).
std::string_view test_stem(std::string_view path) {
    std::string_view name = file_name(path);
    // The suffix test is case-sensitive, so "x.SQL" keeps its extension. A name shorter than four
    // bytes is returned whole.
    if (name.size() >= 4 && name.substr(name.size() - 4) == ".sql") name.remove_suffix(4);
    return name;
}

// The part after the first "__", or the empty text without one.
std::string_view after_first_double_underscore(std::string_view text) {
    const std::size_t split = text.find("__");
    // For "orders__late_refund" this gives "late_refund", and for "orders" it gives the empty
    // text.
    return split == std::string_view::npos ? std::string_view() : text.substr(split + 2);
}

bool under_root(std::string_view root_field, std::string_view source_path, std::string_view root) {
    // The path must hold at least one byte after "root/". With root "tests/unit" (10 bytes),
    // "tests/unit/a.sql" (16 bytes) passes with "/" at index 10, while "tests/unit/" and
    // "tests/unitx/a.sql" both fail.
    return root_field == root && source_path.size() > root.size() + 1 && source_path.substr(0, root.size()) == root &&
           source_path[root.size()] == '/';
}

// A TEST name split at its first ":" with both sides trimmed; none without a ":".
struct NameSides {
    std::string_view subject;
    std::string_view behavior;
};
std::optional<NameSides> split_test_name(std::string_view name) {
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    // Only the first colon splits, so "orders: a:b" gives subject "orders" and behavior "a:b".
    return NameSides{unicode::trim_white_space(name.substr(0, colon)), unicode::trim_white_space(name.substr(colon + 1))};
}

std::optional<NameSides> complete_sides(const std::optional<std::string>& explicit_name) {
    // The result is none when there is no explicit name, no colon, or a side that is empty after
    // trimming. t002 uses this to decide whether it can suggest a concrete file name.
    if (!explicit_name) return std::nullopt;
    auto sides = split_test_name(*explicit_name);
    if (!sides || sides->subject.empty() || sides->behavior.empty()) return std::nullopt;
    return sides;
}

std::optional<Components> components_below(std::string_view path, std::string_view root, bool keep_root) {
    const Components p = split_segments(path);
    const Components r = split_segments(root);
    // The root needs strictly fewer components than the path and must be its leading run. That
    // also guarantees the path is non-empty before its last component, the file name, is dropped
    // below.
    if (r.size() >= p.size() || !std::equal(r.begin(), r.end(), p.begin())) return std::nullopt;
    // If the path splits into {"models","sales","orders.sql"} and the root into {"models"},
    // dropping the root gives {"sales"} and keeping it gives {"models","sales"}. A file directly
    // under the root yields an empty list, not none.
    return Components(p.begin() + static_cast<std::ptrdiff_t>(keep_root ? 0 : r.size()), p.end() - 1);
}

// The components of `path` after those of `root`, without the file name.
std::optional<Components> resource_dir_below_root(std::string_view path, std::string_view root) {
    return components_below(path, root, false);
}

// Every component of `path` but the file name, the root's included.
std::optional<Components> path_dirs_under_root(std::string_view path, std::string_view root) {
    return components_below(path, root, true);
}

// The longest list that every list begins with, computed against the first.
Components common_leading_run(const std::vector<Components>& lists) {
    if (lists.empty()) return {};
    // The length starts at the first list's size and only shrinks, so the result is always a
    // prefix of the first list, and one empty list makes it empty. For {a,b,c}, {a,b,d}, {a,x} the
    // length goes 3, then 2, then 1, giving {a}.
    std::size_t length = lists.front().size();
    for (const Components& list : lists) {
        std::size_t i = 0;
        while (i < length && i < list.size() && list[i] == lists.front()[i]) ++i;
        length = i;
    }
    return Components(lists.front().begin(), lists.front().begin() + static_cast<std::ptrdiff_t>(length));
}

std::string join(const Components& components, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < components.size(); ++i) {
        // The separator goes only between components, so an empty list joins to the empty string.
        if (i > 0) text.append(separator);
        text.append(components[i]);
    }
    return text;
}

// The folder of a source path: everything before its last component, "/" and "\"
// both separating, trailing separators ignored, "\" written as "/".
std::string source_folder(std::string_view path) {
    auto is_separator = [](char c) { return c == '/' || c == '\\'; };
    while (!path.empty() && is_separator(path.back())) path.remove_suffix(1);
    std::size_t end = path.size();
    while (end > 0 && !is_separator(path[end - 1])) --end;
    while (end > 0 && is_separator(path[end - 1])) --end;
    std::string folder(path.substr(0, end));
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return folder;
}

// First-match look-ups into the scope index, built once per evaluation so that many
// tests against a large index stay linear.
class ScopeLookup {
public:
    // emplace keeps the first entry for a name, so a later resource or macro with the same name is
    // never found. The maps hold string_views into the index, which must outlive this lookup. Only
    // Function and Model resources and Macro declarations are indexed.
    explicit ScopeLookup(const facts::ScopeIndexFacts& index) : index_(index) {
        for (const facts::ScopeResource& resource : index.resources) {
            if (resource.kind == facts::ScopeResourceKind::Function) functions_.emplace(resource.name, &resource);
            if (resource.kind == facts::ScopeResourceKind::Model) models_.emplace(resource.name, &resource);
        }
        for (const facts::ScopeDeclaration& declaration : index.declarations) {
            if (declaration.kind == facts::ScopeDeclarationKind::Macro) macros_.emplace(declaration.name, &declaration);
        }
    }
    // These tell an index with nothing of a kind apart from a missing name: expected_test_folder
    // gives up on an empty index before any look-up.
    bool has_resources() const { return !index_.resources.empty(); }
    bool has_declarations() const { return !index_.declarations.empty(); }
    template <typename T>
    static const T* find(const std::unordered_map<std::string_view, const T*>& map, std::string_view name) {
        // A failed look-up returns null rather than inserting, so the maps stay unchanged.
        const auto found = map.find(name);
        return found == map.end() ? nullptr : found->second;
    }
    const facts::ScopeResource* function(std::string_view name) const { return find(functions_, name); }
    const facts::ScopeResource* model(std::string_view name) const { return find(models_, name); }
    const facts::ScopeDeclaration* macro(std::string_view name) const { return find(macros_, name); }

private:
    const facts::ScopeIndexFacts& index_;
    std::unordered_map<std::string_view, const facts::ScopeResource*> functions_;
    std::unordered_map<std::string_view, const facts::ScopeResource*> models_;
    std::unordered_map<std::string_view, const facts::ScopeDeclaration*> macros_;
};

// The folders below their roots of every target model, or none when one is missing.
std::optional<std::vector<Components>> target_model_dirs(const facts::SqlTestFact& test, const ScopeLookup& scope) {
    std::vector<Components> lists;
    for (const std::string& name : test.target_model_names) {
        const facts::ScopeResource* resource = scope.model(name);
        // One unresolved model, or one whose path is not below its ownership root, makes the whole
        // answer none rather than a shorter list. An empty name list gives an empty list.
        if (resource == nullptr) return std::nullopt;
        auto dirs = resource_dir_below_root(resource->path, resource->ownership_root);
        if (!dirs) return std::nullopt;
        lists.push_back(std::move(*dirs));
    }
    return lists;
}

// The folder beneath tests/unit that mirrors what the test exercises, or none when the
// test cannot be placed.
std::optional<std::string> expected_test_folder(const facts::SqlTestFact& test, const ScopeLookup& scope,
                                                std::string_view pipeline_directory) {
    const std::string prefix = std::string(kUnitRoot) + "/";
    // A model test mirrors the folder its targets share below their roots. When they share none
    // (for example "sales" and "finance", or a model lying directly in its root), the configured
    // pipeline directory is used, giving "tests/unit/<pipeline_directory>".
    if (test.mode == facts::SqlTestMode::Model) {
        if (!scope.has_resources() || test.target_model_names.empty()) return std::nullopt;
        auto lists = target_model_dirs(test, scope);
        if (!lists) return std::nullopt;
        const Components run = common_leading_run(*lists);
        return prefix + (run.empty() ? std::string(pipeline_directory) : join(run, "/"));
    }
    const bool macro = test.mode == facts::SqlTestMode::Macro;
    // Macro tests resolve against macro declarations and all other non-model tests against
    // functions. Here the root's own components are kept, unlike for models.
    if (macro ? !scope.has_declarations() : !scope.has_resources()) return std::nullopt;
    std::vector<Components> lists;
    for (const facts::TestedResource& tested : test.tested_resources) {
        std::optional<Components> dirs;
        if (macro) {
            if (const facts::ScopeDeclaration* found = scope.macro(tested.name)) {
                dirs = path_dirs_under_root(found->path, found->ownership_root);
            }
        } else if (const facts::ScopeResource* found = scope.function(tested.name)) {
            dirs = path_dirs_under_root(found->path, found->ownership_root);
        }
        // One unresolved tested resource makes the test unplaceable, and t003 then reports nothing
        // for it.
        if (!dirs) return std::nullopt;
        lists.push_back(std::move(*dirs));
    }
    const Components run = common_leading_run(lists);
    // No shared component, or no tested resources at all, leaves nothing to mirror. Unlike for
    // models, there is no pipeline fallback here.
    if (run.empty()) return std::nullopt;
    return prefix + join(run, "/");
}

// QVRTT002 for one unit test: the file-name grammar, then agreement with the TEST name.
bool unit_file_name_ok(const facts::SqlTestFact& test) {
    const std::string_view name = file_name(test.source_path);
    // The stem must start with "test_", and the rest must be subject__behavior or, without "__",
    // one normalized label. So "test_orders__late_refund.sql" and "test_orders.sql" pass the
    // grammar, while "Test_orders.sql" fails.
    if (name.size() < 4) return false;
    const std::string_view stem = test_stem(test.source_path);
    if (stem.size() < 5 || stem.substr(0, 5) != "test_") return false;
    const std::string_view rest = stem.substr(5);
    const bool grammar = rest.find("__") != std::string_view::npos ? is_subject_behavior(rest)
                                                                   : !rest.empty() && is_normalized_label(rest);
    if (!grammar) return false;
    // A file that passes the grammar is accepted without comparison when it has no TEST name, the
    // TEST name lacks a side, or the stem has no "__".
    if (!test.explicit_name) return true;
    const auto sides = complete_sides(test.explicit_name);
    const std::size_t split = stem.find("__");
    if (!sides || split == std::string_view::npos) return true;
    // The normalized TEST behavior must equal the file's behavior or extend it at a "_" boundary.
    // With file behavior "late", "Late refund" (normalized to "late_refund") passes, while
    // "lately" fails.
    const std::string behavior = normalize_test_label(sides->behavior);
    const std::string_view file_behavior = stem.substr(split + 2);
    return behavior == file_behavior ||
           (behavior.size() > file_behavior.size() && behavior.compare(0, file_behavior.size(), file_behavior) == 0 &&
            behavior[file_behavior.size()] == '_');
}

// Whether a subject label names one of the expected subjects.
bool subject_matches(const std::string& subject, const std::vector<std::string>& expected) {
    // The subject is split at every "_" to find whether some whole word is "pipeline".
    // "daily_pipeline_run" holds it, but "pipelines" does not.
    bool has_pipeline_word = false;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(subject.find('_', start), subject.size());
        if (std::string_view(subject).substr(start, end - start) == "pipeline") has_pipeline_word = true;
        if (end == subject.size()) break;
        start = end + 1;
    }
    for (const std::string& entry : expected) {
        const std::string label = normalize_test_label(entry);
        // An entry matches when its normalized form equals the subject, or when it is "pipeline"
        // (t004's subject for models sharing no folder) and the subject holds that word.
        if (label == subject || (label == "pipeline" && has_pipeline_word)) return true;
    }
    return false;
}


// The test rules' shared view: the unit tests by source path then block index and the
// scenarios by source path (both stable), and the scope index's look-ups when a rule
// that places tests runs. Every rule walks the whole list, so all faults share one unit.
struct SqlTestView {
    std::vector<const facts::SqlTestFact*> tests;
    std::vector<const facts::SqlScenarioFact*> scenarios;
    std::optional<ScopeLookup> scope;

    SqlTestView(const facts::EvaluateRequest& request, const facts::SelectedRuleMap& selected) {
        tests.reserve(request.sql_tests.size());
        for (const facts::SqlTestFact& test : request.sql_tests) tests.push_back(&test);
        std::stable_sort(tests.begin(), tests.end(), [](const facts::SqlTestFact* a, const facts::SqlTestFact* b) {
            // Ties on path fall back to block index. stable_sort keeps request order for blocks
            // that tie on both, so faults come out in a fixed order.
            const int order = a->source_path.compare(b->source_path);
            return order != 0 ? order < 0 : a->block_index < b->block_index;
        });
        scenarios.reserve(request.sql_scenarios.size());
        for (const facts::SqlScenarioFact& scenario : request.sql_scenarios) scenarios.push_back(&scenario);
        std::stable_sort(scenarios.begin(), scenarios.end(),
                         [](const facts::SqlScenarioFact* a, const facts::SqlScenarioFact* b) {
                             return a->source_path < b->source_path;
                         });
        // The index is built only when QVRTT003 or QVRTT004 is selected and tests exist. Those
        // rules dereference scope only inside their per-test loops, which never run on an empty
        // test list.
        if ((selected.contains("QVRTT003") || selected.contains("QVRTT004")) && !tests.empty())
            scope.emplace(request.scope_index);
    }
};

constexpr ProjectUnit kWholeRequest{};

}  // namespace

namespace checks {

void t001(ProjectCheck& check) {
    const SqlTestView& view = check.view<SqlTestView>();
    const std::string unit_root(kUnitRoot);
    const std::string scenario_root(kScenarioRoot);
    for (const facts::SqlTestFact* test : view.tests) {
        // A test whose declared root or path is not the canonical one gets one fault, naming its
        // block index. Scenarios get the same check below.
        if (under_root(test->ownership_root, test->source_path, kUnitRoot)) continue;
        check.add(kWholeRequest, test->source_path,
                  "unit test block " + std::to_string(test->block_index) + " is outside the canonical " + unit_root +
                      "/ root",
                  "Move this unit test beneath " + unit_root + "/.");
    }
    for (const facts::SqlScenarioFact* scenario : view.scenarios) {
        if (under_root(scenario->ownership_root, scenario->source_path, kScenarioRoot)) continue;
        check.add(kWholeRequest, scenario->source_path, "scenario is outside the canonical " + scenario_root + "/ root",
                  "Move this scenario beneath " + scenario_root + "/.");
    }
}

void t002(ProjectCheck& check) {
    const SqlTestView& view = check.view<SqlTestView>();
    for (const facts::SqlTestFact* test : view.tests) {
        if (unit_file_name_ok(*test)) continue;
        std::string remediation = "Rename this file to test_<subject>__<behavior>.sql.";
        // A TEST name with both sides replaces the generic advice with a concrete name. For
        // example, "Orders: Late refund" suggests test_orders__late_refund.sql.
        if (const auto sides = complete_sides(test->explicit_name)) {
            remediation = "Rename this file to test_" + normalize_test_label(sides->subject) + "__" +
                          normalize_test_label(sides->behavior) + ".sql.";
        }
        check.add(kWholeRequest, test->source_path,
                  "unit test block " + std::to_string(test->block_index) +
                      " filename does not follow test_<subject>__<behavior>.sql",
                  std::move(remediation));
    }
    for (const facts::SqlScenarioFact* scenario : view.scenarios) {
        // Scenarios need no "test_" prefix and no agreement with a name: the whole stem must be
        // subject__behavior.
        if (is_subject_behavior(test_stem(scenario->source_path))) continue;
        check.add(kWholeRequest, scenario->source_path, "scenario filename does not follow <subject>__<behavior>.sql",
                  "Rename this file to <business subject>__<behavior>.sql.");
    }
}

void t003(ProjectCheck& check) {
    const SqlTestView& view = check.view<SqlTestView>();
    const std::string& pipeline_directory = check.request.config.sql_tests.pipeline_directory;
    for (const facts::SqlTestFact* test : view.tests) {
        // view.scope is present here, because the view builds it whenever QVRTT003 is selected and
        // tests exist. An unplaceable test is skipped. Otherwise its folder must equal the
        // expected one exactly, so a file in a subfolder of it also faults.
        const auto expected = expected_test_folder(*test, *view.scope, pipeline_directory);
        if (!expected || source_folder(test->source_path) == *expected) continue;
        check.add(kWholeRequest, test->source_path,
                  "unit test block " + std::to_string(test->block_index) + " resolves to resources mirrored by " +
                      *expected + "/",
                  "Move this test file beneath " + *expected + "/.");
    }
}

void t004(ProjectCheck& check) {
    const SqlTestView& view = check.view<SqlTestView>();
    for (const facts::SqlTestFact* test : view.tests) {
        std::string reason;
        std::string subject = "<resolved subject>";
        std::optional<NameSides> sides;
        if (test->explicit_name) sides = split_test_name(*test->explicit_name);
        // The reasons are tried in order: no name, then a missing side, then a generic side. Only
        // a name that passes all three is compared against the resolved subjects.
        if (!test->explicit_name) {
            reason = "the TEST block has no explicit name";
        } else if (!sides || sides->subject.empty() || sides->behavior.empty()) {
            reason = "the TEST name must contain a nonempty subject and behavior separated by ':'";
        } else if (is_generic_case_label(sides->subject) || is_generic_case_label(sides->behavior)) {
            reason = "the TEST name uses a generic subject or behavior";
        } else {
            std::vector<std::string> expected;
            // A single target model's name is expected as is. Two or more models expect their last
            // shared folder, or "pipeline" when they share none: models under sales/orders and
            // sales/returns share {sales}, so the subject must be "sales". Other modes expect each
            // tested resource's name.
            if (test->mode == facts::SqlTestMode::Model) {
                if (test->target_model_names.size() == 1) {
                    expected.push_back(test->target_model_names.front());
                } else if (test->target_model_names.size() >= 2) {
                    if (const auto lists = target_model_dirs(*test, *view.scope)) {
                        const Components run = common_leading_run(*lists);
                        expected.push_back(run.empty() ? std::string("pipeline") : std::string(run.back()));
                    }
                }
            } else {
                for (const facts::TestedResource& tested : test->tested_resources) expected.push_back(tested.name);
            }
            // With nothing expected, as for a model test whose targets are absent or unresolvable,
            // the test passes without a fault.
            if (expected.empty() || subject_matches(normalize_test_label(sides->subject), expected)) continue;
            std::string listed;
            for (std::size_t i = 0; i < expected.size(); ++i) {
                if (i > 0) listed += " or ";
                listed += expected[i];
            }
            reason = "the TEST subject '" + std::string(sides->subject) +
                     "' does not identify its resolved target; expected " + listed;
            // The remediation then suggests the first expected subject instead of the placeholder
            // that every earlier reason keeps.
            subject = expected.front();
        }
        check.add(kWholeRequest, test->source_path,
                  "unit test block " + std::to_string(test->block_index) + " " + reason,
                  "Add name \"" + subject + ": <expected behavior>\" to this TEST header.");
    }
}

void t101(ProjectCheck& check) {
    for (const facts::SqlScenarioFact* scenario : check.view<SqlTestView>().scenarios) {
        // A missing or blank description faults. So does a generic description, or a generic label
        // after the stem's first "__", as in "orders__case_3.sql".
        const std::string_view description =
            scenario->description ? unicode::trim_white_space(*scenario->description) : std::string_view();
        const std::string_view case_label = after_first_double_underscore(test_stem(scenario->source_path));
        if (!description.empty() && !is_generic_case_label(description) && !is_generic_case_label(case_label)) {
            continue;
        }
        check.add(kWholeRequest, scenario->source_path, "scenario description or filename uses a generic case label",
                  "Write a concrete business description and a <subject>__<behavior>.sql filename.");
    }
}

}  // namespace checks
}  // namespace vesk::rules
