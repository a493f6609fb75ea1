#pragma once
// The scope index: ownership roots, resources, declarations (with their kind-specific
// metadata), usages, grants, visibility, inaccessible pairs, diagnostics and
// completeness flags, as the Python caller builds them from the project.
//
// Every record here is read and never written. Beyond shape and types the readers make
// one test: `schema_version` must be 2, and that test is made at once, where the value
// stands in the text (so keys after it are never read, and the failure comes before
// the request's own version test). Optional fields are none when absent or null; in
// the array form their element must still be present, except the declaration fields
// that "may be cut" (`role`, `visibility`, `role_root`, `bucket_path`, and the three
// metadata parts).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/record.hpp"
#include "src/facts/enums.hpp"

namespace vesk::facts {

inline constexpr std::uint32_t kScopeSchemaVersion = 2;

struct ScopeCompleteness {
    bool discovery = false;
    bool static_visibility = false;
    bool runtime_usage = false;
    bool relationships = false;
    bool placement = false;
    bool promotion_impact = false;
    friend bool operator==(const ScopeCompleteness&, const ScopeCompleteness&) = default;
};

struct ScopeOwnershipRoot {
    std::string path;
    std::optional<ScopeResourceKind> resource_kind;
    friend bool operator==(const ScopeOwnershipRoot&, const ScopeOwnershipRoot&) = default;
};

struct ScopeResource {
    std::string identity;
    ScopeResourceKind kind = ScopeResourceKind::Model;
    std::string name;
    std::string path;
    std::string ownership_root;
    std::optional<ScopeResourceKind> ownership_root_kind;
    friend bool operator==(const ScopeResource&, const ScopeResource&) = default;
};

struct ScopeMacroMetadata {
    std::vector<std::string> parameters;
    std::vector<std::string> dependencies;
    std::string source_digest;
    friend bool operator==(const ScopeMacroMetadata&, const ScopeMacroMetadata&) = default;
};

struct ScopeEnumMember {
    std::string name;
    friend bool operator==(const ScopeEnumMember&, const ScopeEnumMember&) = default;
};

struct ScopeEnumMetadata {
    std::vector<ScopeEnumMember> members;
    std::string scalar_type;
    friend bool operator==(const ScopeEnumMetadata&, const ScopeEnumMetadata&) = default;
};

struct ScopeConstantMetadata {
    std::string logical_type;
    std::optional<std::string> collection_kind;
    std::optional<std::uint64_t> item_count;
    bool nullable = false;
    std::optional<std::string> render_as;
    friend bool operator==(const ScopeConstantMetadata&, const ScopeConstantMetadata&) = default;
};

// Any combination of the three parts; `kind` of the declaration is not compared with
// which parts are present.
struct ScopeDeclarationMetadata {
    std::optional<ScopeMacroMetadata> macro;
    std::optional<ScopeEnumMetadata> enum_;  // key "enum"
    std::optional<ScopeConstantMetadata> constant;
    friend bool operator==(const ScopeDeclarationMetadata&, const ScopeDeclarationMetadata&) = default;
};

struct ScopeDeclaration {
    std::string identity;
    ScopeDeclarationKind kind = ScopeDeclarationKind::Macro;
    std::string name;
    std::optional<std::string> owner;
    std::string path;
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    ScopeDeclarationScope scope = ScopeDeclarationScope::Global;
    std::optional<std::string> role;
    std::optional<std::string> visibility;
    std::optional<std::string> role_root;
    std::optional<std::string> bucket_path;
    std::string ownership_root;
    std::optional<std::string> owning_path;
    ScopeDeclarationMetadata metadata;
    friend bool operator==(const ScopeDeclaration&, const ScopeDeclaration&) = default;
};

struct ScopeUsage {
    std::string consumer;
    std::string declaration;
    ScopeUsageKind kind = ScopeUsageKind::Runtime;
    std::optional<std::string> through;
    std::optional<std::string> enum_member;
    friend bool operator==(const ScopeUsage&, const ScopeUsage&) = default;
};

struct ScopeGrant {
    std::string resource;
    std::string declaration;
    std::string through;
    ScopeGrantKind kind = ScopeGrantKind::ExpectedModel;
    friend bool operator==(const ScopeGrant&, const ScopeGrant&) = default;
};

struct ScopeVisibility {
    std::string resource;
    std::string declaration;
    ScopeVisibilityReason reason = ScopeVisibilityReason::Global;
    std::optional<std::string> through;
    friend bool operator==(const ScopeVisibility&, const ScopeVisibility&) = default;
};

struct ScopeInaccessible {
    std::string resource;
    std::string declaration;
    ScopeInaccessibleReason reason = ScopeInaccessibleReason::LocalBoundary;
    friend bool operator==(const ScopeInaccessible&, const ScopeInaccessible&) = default;
};

struct ScopeDiagnostic {
    ScopeDiagnosticCode code = ScopeDiagnosticCode::S001;
    std::string message;
    ScopeDiagnosticSeverity severity = ScopeDiagnosticSeverity::Error;
    std::optional<std::string> path;
    std::optional<std::uint64_t> line;
    std::optional<std::uint64_t> column;
    std::optional<std::string> declaration;
    std::optional<std::string> resource;
    friend bool operator==(const ScopeDiagnostic&, const ScopeDiagnostic&) = default;
};

// The scope index. Its default (a request without `scope_index`) is the empty index
// of schema version 2; a record that was read always holds 2.
struct ScopeIndexFacts {
    std::uint32_t schema_version = kScopeSchemaVersion;
    std::vector<ScopeOwnershipRoot> ownership_roots;
    std::vector<ScopeResource> resources;
    std::vector<ScopeDeclaration> declarations;
    std::vector<ScopeUsage> usages;
    std::vector<ScopeGrant> grants;
    std::vector<ScopeVisibility> visibility;
    std::vector<ScopeInaccessible> inaccessible;
    std::vector<ScopeDiagnostic> diagnostics;
    bool complete = false;
    ScopeCompleteness completeness;
    friend bool operator==(const ScopeIndexFacts&, const ScopeIndexFacts&) = default;
};

// "unsupported scope metadata schema version {}; expected 2", or empty for 2.
std::string check_scope_schema_version(const std::uint32_t& version);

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

// ---- Readers at the JSON reader's position (errors carry the position) --------------

Result<ScopeIndexFacts> read_scope_index_facts_json(json::Reader& reader);
Result<ScopeDeclaration> read_scope_declaration_json(json::Reader& reader);

}  // namespace vesk::facts

// Compiled once, in src/facts/scope_index.cpp.
VESK_JSON_EXTERN_RECORD(vesk::facts::ScopeIndexFacts);
