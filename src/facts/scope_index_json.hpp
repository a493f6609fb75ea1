#pragma once
// The JSON field tables of the records in scope_index.hpp, and their readers and writers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/record.hpp"
#include "src/facts/enums_json.hpp"
#include "src/facts/scope_index.hpp"

namespace vesk::facts {

constexpr auto json_record(json::Tag<ScopeCompleteness>) {
    using json::field;
    using R = ScopeCompleteness;
    return json::record<R>("ScopeCompleteness",
                           field("discovery", &R::discovery, json::required),
                           field("static_visibility", &R::static_visibility, json::required),
                           field("runtime_usage", &R::runtime_usage, json::required),
                           field("relationships", &R::relationships, json::required),
                           field("placement", &R::placement, json::required),
                           field("promotion_impact", &R::promotion_impact, json::required));
}

constexpr auto json_record(json::Tag<ScopeOwnershipRoot>) {
    using json::field;
    using R = ScopeOwnershipRoot;
    return json::record<R>("ScopeOwnershipRoot",
                           field("path", &R::path, json::required),
                           field("resource_kind", &R::resource_kind, json::optional));
}

constexpr auto json_record(json::Tag<ScopeResource>) {
    using json::field;
    using R = ScopeResource;
    return json::record<R>("ScopeResource",
                           field("identity", &R::identity, json::required),
                           field("kind", &R::kind, json::required),
                           field("name", &R::name, json::required),
                           field("path", &R::path, json::required),
                           field("ownership_root", &R::ownership_root, json::required),
                           field("ownership_root_kind", &R::ownership_root_kind, json::optional));
}

constexpr auto json_record(json::Tag<ScopeMacroMetadata>) {
    using json::field;
    using R = ScopeMacroMetadata;
    return json::record<R>("ScopeMacroMetadata",
                           field("parameters", &R::parameters, json::required),
                           field("dependencies", &R::dependencies, json::required),
                           field("source_digest", &R::source_digest, json::required));
}

constexpr auto json_record(json::Tag<ScopeEnumMember>) {
    using json::field;
    using R = ScopeEnumMember;
    return json::record<R>("ScopeEnumMember", field("name", &R::name, json::required));
}

constexpr auto json_record(json::Tag<ScopeEnumMetadata>) {
    using json::field;
    using R = ScopeEnumMetadata;
    return json::record<R>("ScopeEnumMetadata",
                           field("members", &R::members, json::required),
                           field("scalar_type", &R::scalar_type, json::required));
}

constexpr auto json_record(json::Tag<ScopeConstantMetadata>) {
    using json::field;
    using R = ScopeConstantMetadata;
    return json::record<R>("ScopeConstantMetadata",
                           field("logical_type", &R::logical_type, json::required),
                           field("collection_kind", &R::collection_kind, json::optional),
                           field("item_count", &R::item_count, json::optional),
                           field("nullable", &R::nullable, json::required),
                           field("render_as", &R::render_as, json::optional));
}

constexpr auto json_record(json::Tag<ScopeDeclarationMetadata>) {
    using json::field;
    using R = ScopeDeclarationMetadata;
    return json::record<R>("ScopeDeclarationMetadata",
                           field("macro", &R::macro, json::defaulted),
                           field("enum", &R::enum_, json::defaulted),
                           field("constant", &R::constant, json::defaulted));
}

constexpr auto json_record(json::Tag<ScopeDeclaration>) {
    using json::field;
    using R = ScopeDeclaration;
    return json::record<R>("ScopeDeclaration",
                           field("identity", &R::identity, json::required),
                           field("kind", &R::kind, json::required),
                           field("name", &R::name, json::required),
                           field("owner", &R::owner, json::optional),
                           field("path", &R::path, json::required),
                           field("line", &R::line, json::required),
                           field("column", &R::column, json::required),
                           field("scope", &R::scope, json::required),
                           field("role", &R::role, json::defaulted),
                           field("visibility", &R::visibility, json::defaulted),
                           field("role_root", &R::role_root, json::defaulted),
                           field("bucket_path", &R::bucket_path, json::defaulted),
                           field("ownership_root", &R::ownership_root, json::required),
                           field("owning_path", &R::owning_path, json::optional),
                           field("metadata", &R::metadata, json::required));
}

constexpr auto json_record(json::Tag<ScopeUsage>) {
    using json::field;
    using R = ScopeUsage;
    return json::record<R>("ScopeUsage",
                           field("consumer", &R::consumer, json::required),
                           field("declaration", &R::declaration, json::required),
                           field("kind", &R::kind, json::required),
                           field("through", &R::through, json::optional),
                           field("enum_member", &R::enum_member, json::optional));
}

constexpr auto json_record(json::Tag<ScopeGrant>) {
    using json::field;
    using R = ScopeGrant;
    return json::record<R>("ScopeGrant",
                           field("resource", &R::resource, json::required),
                           field("declaration", &R::declaration, json::required),
                           field("through", &R::through, json::required),
                           field("kind", &R::kind, json::required));
}

constexpr auto json_record(json::Tag<ScopeVisibility>) {
    using json::field;
    using R = ScopeVisibility;
    return json::record<R>("ScopeVisibility",
                           field("resource", &R::resource, json::required),
                           field("declaration", &R::declaration, json::required),
                           field("reason", &R::reason, json::required),
                           field("through", &R::through, json::optional));
}

constexpr auto json_record(json::Tag<ScopeInaccessible>) {
    using json::field;
    using R = ScopeInaccessible;
    return json::record<R>("ScopeInaccessible",
                           field("resource", &R::resource, json::required),
                           field("declaration", &R::declaration, json::required),
                           field("reason", &R::reason, json::required));
}

constexpr auto json_record(json::Tag<ScopeDiagnostic>) {
    using json::field;
    using R = ScopeDiagnostic;
    return json::record<R>("ScopeDiagnostic",
                           field("code", &R::code, json::required),
                           field("message", &R::message, json::required),
                           field("severity", &R::severity, json::required),
                           field("path", &R::path, json::optional),
                           field("line", &R::line, json::optional),
                           field("column", &R::column, json::optional),
                           field("declaration", &R::declaration, json::optional),
                           field("resource", &R::resource, json::optional));
}

constexpr auto json_record(json::Tag<ScopeIndexFacts>) {
    using json::field;
    using R = ScopeIndexFacts;
    return json::record<R>("ScopeIndexFacts",
                           field("schema_version", &R::schema_version, json::required).checked(&check_scope_schema_version),
                           field("ownership_roots", &R::ownership_roots, json::required),
                           field("resources", &R::resources, json::required),
                           field("declarations", &R::declarations, json::required),
                           field("usages", &R::usages, json::required),
                           field("grants", &R::grants, json::required),
                           field("visibility", &R::visibility, json::required),
                           field("inaccessible", &R::inaccessible, json::required),
                           field("diagnostics", &R::diagnostics, json::required),
                           field("complete", &R::complete, json::required),
                           field("completeness", &R::completeness, json::required));
}

}  // namespace vesk::facts

// Compiled once, in src/facts/scope_index.cpp.
VESK_JSON_EXTERN_RECORD(vesk::facts::ScopeIndexFacts);
