// Declaration containers: the role folders that hold public macros, enums and
// constants are flat or grouped (not both), shallow, named for concerns, not
// overfull, and their files do not hide a bucket in a shared file-name prefix.

#include <array>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "src/rules/_helpers/check/project_check.hpp"
#include "src/rules/analysis/paths.hpp"
#include "src/rules/analysis/token_prefix.hpp"
#include "src/rules/hygiene/rules.hpp"

namespace vesk::rules {
namespace {

// A declaration counts for the container rules only when its role is one of these folder names,
// underscored forms included.
constexpr std::array<std::string_view, 6> kRoleNames = {"enums",     "_enums",     "macros",
                                                        "_macros",   "constants",  "_constants"};

// Bucket names h304 reports as generic. The role names are listed too, so a role folder name
// reused as a bucket is reported.
constexpr std::array<std::string_view, 13> kGenericBucketNames = {
    "misc",    "util",   "utils",  "common", "helper",    "helpers",    "shared",
    "enums",   "_enums", "macros", "_macros", "constants", "_constants"};

// A linear scan over a small fixed array.
template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::string_view candidate : names) {
        if (candidate == name) return true;
    }
    return false;
}

struct DeclarationFileEntry {
    std::string_view path;
    std::vector<std::string_view> buckets;  // empty for a direct entry
    std::string_view folder;                // the bucket segments joined with "/"
    // The file name without its last extension, as declaration_stem gives it; the shared-prefix
    // rule compares these.
    std::string_view stem;
    facts::ScopeDeclarationKind kind;
};

// The file name before its last ".", or the whole file name without one.
std::string_view declaration_stem(std::string_view path) {
    const std::string_view name = file_name(path);
    // rfind picks the last dot, so a.b.h gives the stem a.b and a name like .h gives an empty
    // stem.
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

}  // namespace

namespace {

// The container rules' shared view: the declaration files of each role container
// (by role_root, bytewise), each container's entries in request order. A fault's unit
// is its container.
struct ContainerView {
    std::map<std::string_view, std::vector<DeclarationFileEntry>> containers;

    // Keeps only non-private declarations that have a role root and a role from kRoleNames.
    // Entries are filed under their role root, so the map sorts containers while each container's
    // vector keeps request order.
    ContainerView(const facts::EvaluateRequest& request, const facts::SelectedRuleMap&) {
        for (const facts::ScopeDeclaration& declaration : request.scope_index.declarations) {
            if (declaration.scope == facts::ScopeDeclarationScope::Private) continue;
            if (!declaration.role_root) continue;
            if (!declaration.role || !contains(kRoleNames, *declaration.role)) continue;
            DeclarationFileEntry entry;
            entry.path = declaration.path;
            if (declaration.bucket_path) {
                entry.buckets = split_segments(*declaration.bucket_path);
                entry.folder = *declaration.bucket_path;
            }
            entry.stem = declaration_stem(declaration.path);
            entry.kind = declaration.kind;
            containers[*declaration.role_root].push_back(std::move(entry));
        }
    }
};

}  // namespace

namespace checks {

// Reports a container once when it holds both a direct file and a bucketed one, naming the first
// of each in request order.
void h301(ProjectCheck& check) {
    // unit counts containers from 1 in map order and serves as the fault's unit, so each rule
    // numbers a given container the same way.
    std::uint64_t unit = 0;
    for (const auto& [role_root, entries] : check.view<ContainerView>().containers) {
        ++unit;
        const DeclarationFileEntry* direct = nullptr;
        const DeclarationFileEntry* grouped = nullptr;
        for (const DeclarationFileEntry& entry : entries) {
            if (entry.buckets.empty()) {
                if (direct == nullptr) direct = &entry;
            } else if (grouped == nullptr) {
                grouped = &entry;
            }
        }
        if (direct == nullptr || grouped == nullptr) continue;
        check.add({0, unit}, direct->path,
                  "declaration role " + std::string(role_root) + " mixes direct file " + std::string(direct->path) +
                      " with grouped file " + std::string(grouped->path),
                  "Keep every declaration file directly in this role, or move every file into one level of "
                  "meaningful concern buckets.");
    }
}

// Each file with more buckets than max_role_container_depth (default 1) gets its own fault; with
// the default, a file in bucket a/b has depth 2 and is reported.
void h302(ProjectCheck& check) {
    const std::uint32_t max_depth = threshold_or(check.request.config.thresholds, "max_role_container_depth", 1);
    std::uint64_t unit = 0;
    for (const auto& [role_root, entries] : check.view<ContainerView>().containers) {
        ++unit;
        for (const DeclarationFileEntry& entry : entries) {
            if (entry.buckets.size() <= max_depth) continue;
            const std::string depth = std::to_string(entry.buckets.size());
            check.add({0, unit}, entry.path,
                      "declaration role " + std::string(role_root) + " has bucket depth " + depth +
                          "; configured maximum is " + std::to_string(max_depth),
                      "Flatten this bucket path or set vesk.thresholds.max_role_container_depth to at least " + depth +
                          ".");
        }
    }
}

void h304(ProjectCheck& check) {
    std::uint64_t unit = 0;
    for (const auto& [role_root, entries] : check.view<ContainerView>().containers) {
        ++unit;
        // Keyed on path and segment, so a generic name repeated within one path, as in util/util,
        // is reported once for that file.
        std::set<std::pair<std::string_view, std::string_view>> reported;
        for (const DeclarationFileEntry& entry : entries) {
            for (std::string_view segment : entry.buckets) {
                if (!contains(kGenericBucketNames, segment)) continue;
                if (!reported.emplace(entry.path, segment).second) continue;
                check.add({0, unit}, entry.path,
                          "declaration bucket " + std::string(segment) + " does not name a specific concern",
                          "Rename this bucket after the concrete concern it contains.");
            }
        }
    }
}

// Counts files per top-level bucket, so files in nested buckets count toward their top bucket. The
// limit comes from the declaration kind of the first member of each group, falling back to 10.
void h303(ProjectCheck& check) {
    const config::ThresholdMap& thresholds = check.request.config.thresholds;
    std::uint64_t unit = 0;
    for (const auto& [role_root, entries] : check.view<ContainerView>().containers) {
        ++unit;
        // Groups by top-level bucket; direct entries and an empty first bucket share
        // the empty key, which sorts first.
        std::map<std::string_view, std::vector<const DeclarationFileEntry*>> groups;
        for (const DeclarationFileEntry& entry : entries) {
            groups[entry.buckets.empty() ? std::string_view() : entry.buckets.front()].push_back(&entry);
        }
        for (const auto& [bucket, members] : groups) {
            const DeclarationFileEntry& first = *members.front();
            std::uint32_t limit = 10;
            switch (first.kind) {
                case facts::ScopeDeclarationKind::Macro: limit = threshold_or(thresholds, "max_macro_container_files", 10); break;
                case facts::ScopeDeclarationKind::Enum: limit = threshold_or(thresholds, "max_enum_container_files", 10); break;
                case facts::ScopeDeclarationKind::Constant: limit = threshold_or(thresholds, "max_constant_container_files", 10); break;
            }
            // With the default limit of 10, a group of 11 files is reported and a group of exactly
            // 10 passes.
            if (members.size() <= limit) continue;
            const std::string root(role_root);
            // Direct files and an empty first bucket share the empty key and are labelled with the
            // role root alone.
            const std::string label = bucket.empty() ? root : root + "/" + std::string(bucket);
            check.add({0, unit}, first.path,
                      "declaration container " + label + " has " + std::to_string(members.size()) +
                          " files; configured maximum is " + std::to_string(limit),
                      "Group these files by a meaningful concern or increase the declaration-kind container threshold "
                      "explicitly.");
        }
    }
}

// Runs the token-prefix trie over file stems per exact bucket folder, so names are compared only
// with their folder siblings. With the default of 2, finance_core.h and finance_ops.h in one
// folder give one fault on the prefix finance.
void h305(ProjectCheck& check) {
    const std::uint32_t min_prefix = threshold_or(check.request.config.thresholds, "min_shared_container_prefix_files", 2);
    if (min_prefix == 0) return;  // 0 switches the rule off
    std::uint64_t unit = 0;
    for (const auto& [role_root, entries] : check.view<ContainerView>().containers) {
        ++unit;
        // Groups by exact bucket folder; the empty folder (direct entries and an
        // empty bucket path) sorts first.
        std::map<std::string_view, std::vector<PrefixEntry>> groups;
        // Members keep container order, which the trie uses to pick the first covered entry among
        // equal names.
        for (const DeclarationFileEntry& entry : entries) groups[entry.folder].push_back({entry.stem, entry.path});
        for (const auto& [folder, members] : groups)
            for (facts::Fault& fault : build_token_prefix_trie(check.rule, members, min_prefix, "declaration files"))
                check.add({0, unit}, std::move(fault));
    }
}

}  // namespace checks
}  // namespace vesk::rules
