/*
 * Inline fact builders shared by the project-level rule suites. They make a default request
 * holding models at given paths and a scope declaration with role, role root and bucket path, and
 * they add a list of rule codes to a selection in bulk.
 */
#pragma once
// Small fact builders for the project-level rule suites.

#include <optional>
#include <string>
#include <vector>

#include "src/facts/request.hpp"
#include "src/rules/_helpers/check/project_check.hpp"
#include "src/rules/analysis/paths.hpp"
#include "src/rules/layers/layout.hpp"
#include "src/rules/registry.hpp"
#include "src/rules/sql_tests/labels.hpp"
#include "src/rules/tests/support.hpp"

namespace vesk::rules::testing {

inline facts::Model model_at(std::string relative_path) {
    facts::Model model;
    model.relative_path = std::move(relative_path);
    return model;
}

// Starts from make_default_evaluate_request and appends one model per path, in list order.
inline facts::EvaluateRequest request_with_models(const std::vector<std::string>& paths) {
    facts::EvaluateRequest request = facts::make_default_evaluate_request();
    for (const std::string& path : paths) request.models.push_back(model_at(path));
    return request;
}

inline facts::ScopeDeclaration declaration(std::string path, std::optional<std::string> role,
                                           std::optional<std::string> role_root,
                                           std::optional<std::string> bucket_path,
                                           facts::ScopeDeclarationKind kind = facts::ScopeDeclarationKind::Enum,
                                           facts::ScopeDeclarationScope scope = facts::ScopeDeclarationScope::Global) {
    // identity and name both copy path before it is moved into d.path. ownership_root is left
    // unset, so callers that need it assign it afterwards.
    facts::ScopeDeclaration d;
    d.identity = path;
    d.kind = kind;
    d.name = path;
    d.path = std::move(path);
    d.scope = scope;
    d.role = std::move(role);
    d.role_root = std::move(role_root);
    d.bucket_path = std::move(bucket_path);
    return d;
}

// Every rule code of a list selected, with stand-in catalogue entries.
inline void select_all(Selection& selection, const std::vector<std::string_view>& codes) {
    // Adds each code in list order; an empty list adds nothing.
    for (std::string_view code : codes) selection.add(code);
}

}  // namespace vesk::rules::testing
