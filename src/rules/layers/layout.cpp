// Domain layout: every model resolves beneath exactly one domain root and level;
// owner directories are leaves or branches, not both, and not too deep; sibling
// owner and domain directories do not hide a hierarchy in a shared token prefix.

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "src/rules/_helpers/check/project_check.hpp"
#include "src/rules/analysis/owner_tree.hpp"
#include "src/rules/analysis/paths.hpp"
#include "src/rules/analysis/token_prefix.hpp"
#include "src/rules/layers/layout.hpp"
#include "src/rules/layers/rules.hpp"

namespace vesk::rules {
namespace {

// Joins segments[begin, end) with '/', so an empty range gives the empty text; for {"models",
// "sales", "core", "x.sql"} with 1 and 3 it gives "sales/core".
std::string join_segments(const std::vector<std::string_view>& segments, std::size_t begin, std::size_t end) {
    std::string text;
    for (std::size_t i = begin; i < end; ++i) {
        if (i > begin) text.push_back('/');
        text.append(segments[i]);
    }
    return text;
}

// Puts the separator only between texts, so an empty list gives "" and a single text comes back
// unchanged.
std::string join_texts(const std::vector<std::string>& texts, std::string_view separator) {
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) joined.append(separator);
        joined.append(texts[i]);
    }
    return joined;
}

// True when part occurs in path starting at index at; the size check comes first so std::equal
// never reads past the end of path.
bool segments_equal(const std::vector<std::string_view>& path, std::size_t at,
                    const std::vector<std::string_view>& part) {
    if (at + part.size() > path.size()) return false;
    return std::equal(part.begin(), part.end(), path.begin() + static_cast<std::ptrdiff_t>(at));
}

// A candidate as the position k where the level starts and the level matched there.
struct CandidateKey {
    // Index into the path's segments where the level's first segment stands; the domain root is
    // segments 1 to k-1.
    std::size_t k;
    // Index into levels of the level whose segments match at k.
    std::size_t level;
};

}  // namespace

LayoutResolution resolve_model_layout(std::string_view relative_path,
                                      const std::vector<std::vector<std::string_view>>& levels,
                                      const std::vector<std::vector<std::string_view>>& domain_roots) {
    LayoutResolution resolution;
    const std::vector<std::string_view> segments = split_segments(relative_path);
    const std::size_t n = segments.size();
    // Paths not under "models", or too short to hold a root and a file, return the resolution as
    // default-constructed.
    if (n < 3 || segments[0] != "models") return resolution;

    std::vector<CandidateKey> keys;
    auto try_levels = [&](std::size_t k) {
        // The domain root S[1..k-1] must not be the empty text.
        if (k == 2 && segments[1].empty()) return;
        for (std::size_t level = 0; level < levels.size(); ++level) {
            const auto& parts = levels[level];
            // The bound leaves at least the last segment, the file, after the level.
            if (k + parts.size() <= n - 1 && segments_equal(segments, k, parts)) keys.push_back({k, level});
        }
    };
    if (!domain_roots.empty()) {
        for (const auto& root : domain_roots) {
            // A configured root fixes k at its size plus one; a root longer than n-2 segments
            // leaves no room for a level before the file.
            if (root.size() > n - 2 || !segments_equal(segments, 1, root)) continue;
            try_levels(root.size() + 1);
        }
    } else {
        // Without configured roots every split is tried, from a one-segment root up to k = n-2;
        // with n = 3 the loop runs zero times, so "models/a/x.sql" has no candidate.
        for (std::size_t k = 2; k <= n - 2; ++k) try_levels(k);
    }

    // Candidates order by domain root, level, owner path. The domain roots of two
    // positions k1 < k2 are S[1..k1-1] and S[1..k2-1], the first a proper prefix of the
    // second, so the root order is the order of k; at one k the owner path follows
    // from the level, so the level text decides and equal texts are one candidate.
    std::stable_sort(keys.begin(), keys.end(), [&](const CandidateKey& a, const CandidateKey& b) {
        if (a.k != b.k) return a.k < b.k;
        // Ties keep their order from levels because the sort is stable.
        return join_segments(levels[a.level], 0, levels[a.level].size()) <
               join_segments(levels[b.level], 0, levels[b.level].size());
    });
    // Equal keys are now adjacent, so a level or root listed twice in the config yields one
    // candidate, not an ambiguity.
    keys.erase(std::unique(keys.begin(), keys.end(),
                           [&](const CandidateKey& a, const CandidateKey& b) {
                               return a.k == b.k && levels[a.level] == levels[b.level];
                           }),
               keys.end());

    if (keys.empty()) return resolution;
    // Exactly one candidate resolves the model.
    if (keys.size() == 1) {
        const CandidateKey key = keys.front();
        const auto& level = levels[key.level];
        resolution.kind = LayoutResolution::Kind::Resolved;
        resolution.candidate.domain_root = join_segments(segments, 1, key.k);
        resolution.candidate.level = join_segments(level, 0, level.size());
        // The owner path runs from after the level up to, but not including, the file segment, and
        // is empty when the file follows the level directly.
        resolution.candidate.owner_path.assign(segments.begin() + static_cast<std::ptrdiff_t>(key.k + level.size()),
                                               segments.end() - 1);
        return resolution;
    }
    resolution.kind = LayoutResolution::Kind::Ambiguous;
    resolution.candidate_count = keys.size();
    // candidate_count keeps the full count while labels are cut to kMaxListedCandidates, each
    // written as "<root> at <level>".
    if (keys.size() > kMaxListedCandidates) keys.resize(kMaxListedCandidates);
    for (const CandidateKey& key : keys) {
        const auto& level = levels[key.level];
        resolution.labels.push_back(join_segments(segments, 1, key.k) + " at " + join_segments(level, 0, level.size()));
    }
    return resolution;
}

namespace {

// The layout rules' shared view: each model's resolution in request order, and the
// owner trees (by domain root and level, each text compared bytewise on its own) and
// the domain tree of the resolved models.
struct LayoutView {
    // Points into the view's own maps and trees, which are filled before any node is recorded; a
    // copied view would still point into the source's members.
    struct OwnerNode {
        const std::string* domain_root;
        const std::string* level;
        const OwnerTree* tree;
        OwnerTree::Index index;
        const std::vector<std::optional<std::string_view>>* representatives;
    };

    std::uint32_t max_depth;
    std::uint32_t min_prefix;
    // Pushed for every model, so index i here matches request.models[i], which r500 and r502 rely
    // on.
    std::vector<LayoutResolution> resolutions;  // one per model, in request order
    // Keyed by (domain root, level); operator[] below creates a tree when the pair is first seen.
    std::map<std::pair<std::string, std::string>, OwnerTree> owner_trees;
    std::map<std::pair<std::string, std::string>, std::vector<std::optional<std::string_view>>> owner_representatives;
    std::vector<OwnerNode> owner_nodes;  // every tree's nodes in pre-order, the trees in key order
    OwnerTree domain_tree;
    std::vector<std::optional<std::string_view>> domain_representatives;

    LayoutView(const facts::EvaluateRequest& request, const facts::SelectedRuleMap& selected) {
        const config::VeskConfig& config = request.config;
        // The last argument of threshold_or is the value used for each threshold: 1 and 2 here.
        max_depth = threshold_or(config.thresholds, "max_subdomain_depth", 1);
        min_prefix = threshold_or(config.thresholds, "min_shared_owner_prefix_directories", 2);
        std::vector<std::vector<std::string_view>> levels;
        for (const std::string& level : config.layout.levels) levels.push_back(split_segments(level));
        std::vector<std::vector<std::string_view>> roots;
        for (const std::string& root : config.layout.domain_roots) roots.push_back(split_segments(root));

        resolutions.reserve(request.models.size());
        for (const facts::Model& model : request.models) {
            const std::string& path = model.relative_path;
            // Unresolved and ambiguous models keep their entry but add nothing to either tree.
            LayoutResolution& resolution = resolutions.emplace_back(resolve_model_layout(path, levels, roots));
            if (resolution.kind != LayoutResolution::Kind::Resolved) continue;
            const LayoutCandidate& candidate = resolution.candidate;
            // The domain root's segments are the path's segments after "models".
            const std::vector<std::string_view> segments = split_segments(path);
            // The root's segment count picks segments 1 to r of the path, the root as it appears
            // under "models".
            const std::size_t root_segments = split_segments(candidate.domain_root).size();
            domain_tree.insert(
                std::vector<std::string_view>(segments.begin() + 1,
                                              segments.begin() + 1 + static_cast<std::ptrdiff_t>(root_segments)),
                path);
            owner_trees[{candidate.domain_root, candidate.level}].insert(candidate.owner_path, path);
        }

        // Pre-order nodes and representatives are built only when a rule that reads them is
        // selected; a zero min_prefix turns QVRTR503 off, so it needs none of them.
        const bool prefixes = min_prefix != 0 && selected.contains("QVRTR503");
        if (prefixes || selected.contains("QVRTR501")) {
            for (const auto& [key, tree] : owner_trees) {
                // Stored in the map before its address is taken, and map entries keep their
                // addresses as more are inserted.
                const auto& representatives = owner_representatives[key] = tree.representatives();
                for (OwnerTree::Index index : tree.pre_order())
                    owner_nodes.push_back({&key.first, &key.second, &tree, index, &representatives});
            }
        }
        if (prefixes) domain_representatives = domain_tree.representatives();
    }
};

// The first half of the key passed to check.add; the second half is the model index or node number
// within that kind.
constexpr std::uint32_t kModels = 0;       // a unit per model, in request order
constexpr std::uint32_t kOwnerNodes = 1;   // then per owner tree node
constexpr std::uint32_t kDomainNodes = 2;  // then per domain tree node, in post-order

// Pairs each child's name with its representative, skipping children that have none.
std::vector<PrefixEntry> child_entries(const OwnerTree::Node& node,
                                       const std::vector<std::optional<std::string_view>>& representatives) {
    std::vector<PrefixEntry> entries;
    for (const auto& [name, child] : node.children)
        if (representatives[child]) entries.push_back({name, *representatives[child]});
    return entries;
}

}  // namespace

namespace checks {

// Resolved models are silent; unresolved ones are told the configured levels, and ambiguous ones
// get the listed candidates.
void r500(ProjectCheck& check) {
    const LayoutView& view = check.view<LayoutView>();
    const config::VeskConfig& config = check.request.config;
    for (std::size_t i = 0; i < view.resolutions.size(); ++i) {
        const LayoutResolution& resolution = view.resolutions[i];
        const std::string& path = check.request.models[i].relative_path;
        if (resolution.kind == LayoutResolution::Kind::Unresolved) {
            check.add({kModels, i}, path, "model does not resolve beneath a configured domain root and level",
                      "Move this model beneath one of the configured levels: " + join_texts(config.layout.levels, ", ") +
                          ".");
        } else if (resolution.kind == LayoutResolution::Kind::Ambiguous) {
            std::string listed = join_texts(resolution.labels, ", ");
            // With, say, 7 candidates and 5 labels, the message ends ", and 2 more".
            if (resolution.candidate_count > resolution.labels.size()) {
                listed += ", and " + std::to_string(resolution.candidate_count - resolution.labels.size()) + " more";
            }
            check.add({kModels, i}, path, "model has ambiguous domain-root and level candidates: " + listed,
                      "Set vesk.layout.domain_roots to the intended normalized roots.");
        }
    }
}

// Reports an owner node that holds models directly and also has child owners.
void r501(ProjectCheck& check) {
    const LayoutView& view = check.view<LayoutView>();
    for (std::size_t n = 0; n < view.owner_nodes.size(); ++n) {
        const LayoutView::OwnerNode& owner = view.owner_nodes[n];
        const OwnerTree::Node& node = owner.tree->node(owner.index);
        if (node.models.empty() || node.children.empty()) continue;
        std::string label = *owner.domain_root + "/" + *owner.level;
        // The tree's root node is labeled by domain root and level alone.
        if (owner.index != OwnerTree::kRoot) {
            label.push_back('/');
            label += owner.tree->path_of(owner.index);
        }
        const auto child_model = OwnerTree::first_model_in_subtree(node, *owner.representatives);
        // Copied to a string because it is used both as the fault's path and in the message.
        const std::string direct(node.models.front());
        check.add({kOwnerNodes, n}, direct,
                  "owner " + label + " mixes direct model " + direct + " with child-owned model " +
                      std::string(child_model ? *child_model : std::string_view("unknown child model")),
                  "Keep this owner as a leaf and flatten its child models, or move every direct model into a "
                  "meaningfully named child owner.");
    }
}

// Depth is the owner path's length: with max_depth 1, an owner path {"orders", "daily"} has depth
// 2 and is reported.
void r502(ProjectCheck& check) {
    const LayoutView& view = check.view<LayoutView>();
    for (std::size_t i = 0; i < view.resolutions.size(); ++i) {
        const LayoutResolution& resolution = view.resolutions[i];
        if (resolution.kind != LayoutResolution::Kind::Resolved) continue;
        const LayoutCandidate& candidate = resolution.candidate;
        const std::size_t depth = candidate.owner_path.size();
        if (depth <= view.max_depth) continue;
        check.add({kModels, i}, check.request.models[i].relative_path,
                  "domain " + candidate.domain_root + " level " + candidate.level + " has ownership depth " +
                      std::to_string(depth) + "; configured maximum is " + std::to_string(view.max_depth),
                  "Flatten this path beneath " + candidate.domain_root + "/" + candidate.level +
                      ", promote part of it into the domain root, or set vesk.thresholds.max_subdomain_depth to at "
                      "least " +
                      std::to_string(depth) + ".");
    }
}

void r503(ProjectCheck& check) {
    const LayoutView& view = check.view<LayoutView>();
    if (view.min_prefix == 0) return;  // 0 switches the rule off
    for (std::size_t n = 0; n < view.owner_nodes.size(); ++n) {
        const LayoutView::OwnerNode& owner = view.owner_nodes[n];
        const OwnerTree::Node& node = owner.tree->node(owner.index);
        // With fewer than two children there is no sibling group in which to look for a shared
        // prefix.
        if (node.children.size() < 2) continue;
        for (facts::Fault& fault : build_token_prefix_trie(check.rule, child_entries(node, *owner.representatives),
                                                           view.min_prefix, "owner directories"))
            check.add({kOwnerNodes, n}, std::move(fault));
    }
    std::uint64_t n = 0;
    for (OwnerTree::Index index : view.domain_tree.post_order()) {
        const OwnerTree::Node& node = view.domain_tree.node(index);
        // Counted before the skip so that each domain node, skipped or not, has its own number,
        // starting from 1.
        ++n;
        if (node.children.size() < 2) continue;
        for (facts::Fault& fault : build_token_prefix_trie(check.rule, child_entries(node, view.domain_representatives),
                                                           view.min_prefix, "domain directories"))
            check.add({kDomainNodes, n}, std::move(fault));
    }
}

}  // namespace checks
}  // namespace vesk::rules
