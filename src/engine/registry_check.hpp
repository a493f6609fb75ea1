#pragma once
// The built-in rules the registry declares (src/rules/registry.hpp) and the catalogue's
// rows (builtin_rules.inc) must name the same codes, and a row is project-wide exactly
// when its rule does not run per model. catalogue.cpp checks this as it compiles, so a
// rule added on one side only fails the build.

#include <span>

#include "src/engine/catalogue.hpp"
#include "src/rules/registry.hpp"

namespace vesk::engine {

// Never defined and never called at run time: a compile-time check that reaches one
// fails the build, and the compiler's message names it.
void registry_rule_without_catalogue_entry();
void catalogue_entry_without_registry_rule();
void catalogue_project_wide_flag_disagrees_with_registry();

consteval bool registry_matches_catalogue(std::span<const BuiltinRule> catalogue,
                                          std::span<const rules::Rule> registry) {
    for (const rules::Rule& rule : registry) {
        const BuiltinRule* row = nullptr;
        for (const BuiltinRule& candidate : catalogue)
            if (candidate.code == rule.code) row = &candidate;
        if (row == nullptr) registry_rule_without_catalogue_entry();
        else if (row->project_wide != (rule.runs != rules::RunsWith::EachModel))
            catalogue_project_wide_flag_disagrees_with_registry();
    }
    for (const BuiltinRule& row : catalogue) {
        bool registered = false;
        for (const rules::Rule& rule : registry) registered = registered || rule.code == row.code;
        if (!registered) catalogue_entry_without_registry_rule();
    }
    return true;
}

}  // namespace vesk::engine
