// Declaration containers: the role folders that hold public macros, enums and
// constants are flat or grouped (not both), shallow, named for concerns, not
// overfull, and their files do not hide a bucket in a shared file-name prefix.

#include <array>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "src/rules/_helpers/domain_layout/token_prefix.hpp"
#include "src/rules/project/project.hpp"

namespace vesk::rules {
namespace {

// Only declarations whose role is one of these texts are gathered. Each role has a plain and an
// underscore-prefixed spelling. A declaration with any other role, or with no role, is skipped.
constexpr std::array<std::string_view, 6> kRoleNames = {"enums",     "_enums",     "macros",
                                                        "_macros",   "constants",  "_constants"};

// The bucket segment names that QVRTH304 reports. The list includes the role names themselves, so
// a bucket that repeats a role such as "macros" counts as generic too.
constexpr std::array<std::string_view, 13> kGenericBucketNames = {
    "misc",    "util",   "utils",  "common", "helper",    "helpers",    "shared",
    "enums",   "_enums", "macros", "_macros", "constants", "_constants"};

// A linear scan, which is enough for arrays of six and thirteen names.
template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::string_view candidate : names) {
        if (candidate == name) return true;
    }
    return false;
}

// One public declaration file inside a role container. The views point at text held by the request
// and its split pieces, so an entry must not outlive the evaluation call.
struct DeclarationFileEntry {
    std::string_view path;
    std::vector<std::string_view> buckets;  // empty for a direct entry
    std::string_view folder;                // the bucket segments joined with "/"
    std::string_view stem;
    // For QVRTH303, the kind of a group's first entry picks the file-count threshold for the whole
    // group.
    facts::ScopeDeclarationKind kind;
};

// The file name before its last ".", or the whole file name without one.
std::string_view declaration_stem(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Only the last dot counts. For example, "enums/order_status.sql" gives "order_status",
    // "x.tar.gz" gives "x.tar", and ".env" gives an empty stem.
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

}  // namespace

// Declarations are gathered into one container per role_root. Then each selected rule runs over
// each container in this order: H301, H302, H304, H303, H305. Containers come in bytewise order of
// their root, so faults are grouped by container in that order.
std::vector<facts::Fault> evaluate_declaration_container_rules(const facts::SelectedRuleMap& selected,
                                                               const facts::EvaluateRequest& request) {
    const facts::RuleMetadata* h301 = selected_rule(selected, "QVRTH301");
    const facts::RuleMetadata* h302 = selected_rule(selected, "QVRTH302");
    const facts::RuleMetadata* h303 = selected_rule(selected, "QVRTH303");
    const facts::RuleMetadata* h304 = selected_rule(selected, "QVRTH304");
    const facts::RuleMetadata* h305 = selected_rule(selected, "QVRTH305");
    std::vector<facts::Fault> faults;
    // When no rule of this family is selected, the function returns at once and skips the scan.
    if (h301 == nullptr && h302 == nullptr && h303 == nullptr && h304 == nullptr && h305 == nullptr) return faults;

    const config::VeskConfig& config = request.config;
    // The default depth of 1 allows one level of bucket folders under a role.
    const std::uint32_t max_depth = threshold_or(config, "max_role_container_depth", 1);
    const std::uint32_t min_prefix = threshold_or(config, "min_shared_container_prefix_files", 2);
    // A minimum of zero turns QVRTH305 off instead of handing 0 to the prefix trie.
    if (min_prefix == 0) h305 = nullptr;

    // Containers by role_root, bytewise; entries in request order.
    std::map<std::string_view, std::vector<DeclarationFileEntry>> containers;
    for (const facts::ScopeDeclaration& declaration : request.scope_index.declarations) {
        if (declaration.scope == facts::ScopeDeclarationScope::Private) continue;
        if (!declaration.role_root) continue;
        if (!declaration.role || !contains(kRoleNames, *declaration.role)) continue;
        DeclarationFileEntry entry;
        entry.path = declaration.path;
        // Without a bucket path the entry stays direct: its bucket list is empty and its folder is
        // empty. A present but empty bucket path splits into one empty segment. That entry counts
        // as grouped for H301, yet it shares the empty key with direct entries in H303 and H305.
        if (declaration.bucket_path) {
            entry.buckets = split_segments(*declaration.bucket_path);
            entry.folder = *declaration.bucket_path;
        }
        entry.stem = declaration_stem(declaration.path);
        entry.kind = declaration.kind;
        // operator[] creates the container on the first declaration under that root, so containers
        // are never empty.
        containers[*declaration.role_root].push_back(std::move(entry));
    }

    for (const auto& [role_root, entries] : containers) {
        const std::string root(role_root);
        if (h301 != nullptr) {
            const DeclarationFileEntry* direct = nullptr;
            const DeclarationFileEntry* grouped = nullptr;
            // Only the first direct entry and the first grouped entry in request order are kept,
            // so a container yields at most one mixing fault. That fault is reported on the direct
            // file.
            for (const DeclarationFileEntry& entry : entries) {
                if (entry.buckets.empty()) {
                    if (direct == nullptr) direct = &entry;
                } else if (grouped == nullptr) {
                    grouped = &entry;
                }
            }
            if (direct != nullptr && grouped != nullptr) {
                faults.push_back(make_project_fault(
                    *h301, direct->path,
                    "declaration role " + root + " mixes direct file " + std::string(direct->path) +
                        " with grouped file " + std::string(grouped->path),
                    "Keep every declaration file directly in this role, or move every file into one level of "
                    "meaningful concern buckets."));
            }
        }
        if (h302 != nullptr) {
            for (const DeclarationFileEntry& entry : entries) {
                // Depth is the number of bucket segments. With the default maximum of 1, the
                // bucket path "billing/invoices" has depth 2 and is reported. Every file that is
                // too deep gets its own fault.
                if (entry.buckets.size() <= max_depth) continue;
                const std::string depth = std::to_string(entry.buckets.size());
                faults.push_back(make_project_fault(
                    *h302, entry.path,
                    "declaration role " + root + " has bucket depth " + depth + "; configured maximum is " +
                        std::to_string(max_depth),
                    "Flatten this bucket path or set vesk.thresholds.max_role_container_depth to at least " + depth +
                        "."));
            }
        }
        if (h304 != nullptr) {
            std::set<std::pair<std::string_view, std::string_view>> reported;
            for (const DeclarationFileEntry& entry : entries) {
                for (std::string_view segment : entry.buckets) {
                    if (!contains(kGenericBucketNames, segment)) continue;
                    // The (path, segment) key reports a repeated generic segment such as
                    // "util/util" once. It also stops two declarations of the same file from
                    // repeating the fault.
                    if (!reported.emplace(entry.path, segment).second) continue;
                    faults.push_back(make_project_fault(
                        *h304, entry.path, "declaration bucket " + std::string(segment) + " does not name a specific concern",
                        "Rename this bucket after the concrete concern it contains."));
                }
            }
        }
        if (h303 != nullptr) {
            // Groups by top-level bucket; direct entries and an empty first bucket share
            // the empty key, which sorts first.
            std::map<std::string_view, std::vector<const DeclarationFileEntry*>> groups;
            for (const DeclarationFileEntry& entry : entries) {
                // Files are counted under their top-level bucket, deeper buckets included. So
                // "http" and "http/client" fall into one group.
                groups[entry.buckets.empty() ? std::string_view() : entry.buckets.front()].push_back(&entry);
            }
            for (const auto& [bucket, members] : groups) {
                const DeclarationFileEntry& first = *members.front();
                std::uint32_t limit = 10;
                switch (first.kind) {
                    case facts::ScopeDeclarationKind::Macro: limit = threshold_or(config, "max_macro_container_files", 10); break;
                    case facts::ScopeDeclarationKind::Enum: limit = threshold_or(config, "max_enum_container_files", 10); break;
                    case facts::ScopeDeclarationKind::Constant: limit = threshold_or(config, "max_constant_container_files", 10); break;
                }
                // For example, eleven macro files under "http" against the default limit of 10
                // give one fault. The fault is labelled root + "/http" and placed on the group's
                // first file.
                if (members.size() <= limit) continue;
                // The label of the empty key is the role root alone.
                const std::string label = bucket.empty() ? root : root + "/" + std::string(bucket);
                faults.push_back(make_project_fault(
                    *h303, first.path,
                    "declaration container " + label + " has " + std::to_string(members.size()) +
                        " files; configured maximum is " + std::to_string(limit),
                    "Group these files by a meaningful concern or increase the declaration-kind container threshold "
                    "explicitly."));
            }
        }
        if (h305 != nullptr) {
            // Groups by exact bucket folder; the empty folder (direct entries and an
            // empty bucket path) sorts first.
            std::map<std::string_view, std::vector<PrefixEntry>> groups;
            // The key is the whole bucket path, so "a" and "a/b" are compared separately, unlike
            // in H303. Each entry pairs the file's stem with its path.
            for (const DeclarationFileEntry& entry : entries) groups[entry.folder].push_back({entry.stem, entry.path});
            for (const auto& [folder, members] : groups) {
                // Each folder's stems go to the prefix trie on their own. The resulting faults are
                // appended folder by folder.
                auto found = build_token_prefix_trie(*h305, members, min_prefix, "declaration files");
                std::move(found.begin(), found.end(), std::back_inserter(faults));
            }
        }
    }
    return faults;
}

}  // namespace vesk::rules
