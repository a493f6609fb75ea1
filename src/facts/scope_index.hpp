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
// The JSON field tables, readers and writers are in scope_index_json.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace vesk::facts
