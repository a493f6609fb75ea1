// Domain layout: every model resolves beneath exactly one domain root and level;
// owner directories are leaves or branches, not both, and not too deep; sibling
// owner and domain directories do not hide a hierarchy in a shared token prefix.

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "src/rules/_helpers/domain_layout/owner_tree.hpp"
#include "src/rules/_helpers/domain_layout/token_prefix.hpp"
#include "src/rules/project/project.hpp"

namespace vesk::rules {
namespace {

// Joins segments [begin, end) with "/". An empty range gives the empty text. For example,
// {"models", "sales", "core"} from 1 to 3 gives "sales/core".
std::string join_segments(const std::vector<std::string_view>& segments, std::size_t begin, std::size_t end) {
    std::string text;
    for (std::size_t i = begin; i < end; ++i) {
        if (i > begin) text.push_back('/');
        text.append(segments[i]);
    }
    return text;
}

std::string join_texts(const std::vector<std::string>& texts, std::string_view separator) {
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) joined.append(separator);
        joined.append(texts[i]);
    }
    return joined;
}

// The length check comes first, so std::equal never reads past the end of the path. An empty part
// matches at any position up to the path's size.
bool segments_equal(const std::vector<std::string_view>& path, std::size_t at,
                    const std::vector<std::string_view>& part) {
    if (at + part.size() > path.size()) return false;
    return std::equal(part.begin(), part.end(), path.begin() + static_cast<std::ptrdiff_t>(at));
}

// A candidate as the position k where the level starts and the level matched there.
struct CandidateKey {
    // k is an index into the model path's segments. level is an index into the configured levels.
    std::size_t k;
    std::size_t level;
};

}  // namespace

// Reads the path as "models", then domain root S[1..k-1], then the level parts, then owner
// directories, then the file. Each position k paired with each level that matches there is one
// candidate. Zero candidates means unresolved, one means resolved, and more than one means
// ambiguous.
LayoutResolution resolve_model_layout(std::string_view relative_path,
                                      const std::vector<std::vector<std::string_view>>& levels,
                                      const std::vector<std::vector<std::string_view>>& domain_roots) {
    LayoutResolution resolution;
    const std::vector<std::string_view> segments = split_segments(relative_path);
    const std::size_t n = segments.size();
    // Besides rejecting paths outside "models", this guard keeps the unsigned n - 2 and n - 1
    // below from wrapping.
    if (n < 3 || segments[0] != "models") return resolution;

    std::vector<CandidateKey> keys;
    auto try_levels = [&](std::size_t k) {
        // The domain root S[1..k-1] must not be the empty text.
        if (k == 2 && segments[1].empty()) return;
        for (std::size_t level = 0; level < levels.size(); ++level) {
            const auto& parts = levels[level];
            // The level must end before the last segment, so the file always remains. The owner
            // path may be empty. For example, "models/sales/marts/orders.sql" with level "marts"
            // has n = 4 and k = 2, so 3 <= 3 holds and there are no owners.
            if (k + parts.size() <= n - 1 && segments_equal(segments, k, parts)) keys.push_back({k, level});
        }
    };
    if (!domain_roots.empty()) {
        for (const auto& root : domain_roots) {
            // A configured root is tried only where it matches the segments right after "models".
            // Its level must then start just after it.
            if (root.size() > n - 2 || !segments_equal(segments, 1, root)) continue;
            try_levels(root.size() + 1);
        }
    } else {
        // Without configured roots every split point is tried. For example,
        // "models/a/marts/b/marts/x.sql" with the level "marts" matches at k = 2 and at k = 4, so
        // the model is ambiguous.
        for (std::size_t k = 2; k <= n - 2; ++k) try_levels(k);
    }

    // Candidates order by domain root, level, owner path. The domain roots of two
    // positions k1 < k2 are S[1..k1-1] and S[1..k2-1], the first a proper prefix of the
    // second, so the root order is the order of k; at one k the owner path follows
    // from the level, so the level text decides and equal texts are one candidate.
    std::stable_sort(keys.begin(), keys.end(), [&](const CandidateKey& a, const CandidateKey& b) {
        if (a.k != b.k) return a.k < b.k;
        // The level texts are rebuilt for each comparison. stable_sort keeps equal texts in their
        // configured order, which unique then relies on.
        return join_segments(levels[a.level], 0, levels[a.level].size()) <
               join_segments(levels[b.level], 0, levels[b.level].size());
    });
    // Levels configured twice become adjacent after the sort and are dropped here, so a repeated
    // level does not make a model ambiguous.
    keys.erase(std::unique(keys.begin(), keys.end(),
                           [&](const CandidateKey& a, const CandidateKey& b) {
                               return a.k == b.k && levels[a.level] == levels[b.level];
                           }),
               keys.end());

    if (keys.empty()) return resolution;
    if (keys.size() == 1) {
        const CandidateKey key = keys.front();
        const auto& level = levels[key.level];
        resolution.kind = LayoutResolution::Kind::Resolved;
        resolution.candidate.domain_root = join_segments(segments, 1, key.k);
        resolution.candidate.level = join_segments(level, 0, level.size());
        // The owner path is the segments between the level's end and the file. For example,
        // "models/sales/marts/finance/orders.sql" gives the root "sales", the level "marts" and
        // the owners {"finance"}.
        resolution.candidate.owner_path.assign(segments.begin() + static_cast<std::ptrdiff_t>(key.k + level.size()),
                                               segments.end() - 1);
        return resolution;
    }
    resolution.kind = LayoutResolution::Kind::Ambiguous;
    resolution.candidate_count = keys.size();
    // The total is recorded before the list is cut, so the caller can name how many were left out.
    if (keys.size() > kMaxListedCandidates) keys.resize(kMaxListedCandidates);
    for (const CandidateKey& key : keys) {
        const auto& level = levels[key.level];
        resolution.labels.push_back(join_segments(segments, 1, key.k) + " at " + join_segments(level, 0, level.size()));
    }
    return resolution;
}

// Resolves every model, reporting QVRTR500 for unresolved or ambiguous models and QVRTR502 for
// deep owner paths. Resolved models are filed into one owner tree per (domain root, level) and
// into a shared domain tree. The trees then feed QVRTR501 and QVRTR503. The declaration-container
// faults are appended last.
std::vector<facts::Fault> evaluate_domain_layout_rules(const facts::SelectedRuleMap& selected,
                                                       const facts::EvaluateRequest& request) {
    const config::VeskConfig& config = request.config;
    const std::uint32_t max_depth = threshold_or(config, "max_subdomain_depth", 1);
    const std::uint32_t min_prefix = threshold_or(config, "min_shared_owner_prefix_directories", 2);
    const facts::RuleMetadata* r500 = selected_rule(selected, "QVRTR500");
    const facts::RuleMetadata* r501 = selected_rule(selected, "QVRTR501");
    const facts::RuleMetadata* r502 = selected_rule(selected, "QVRTR502");
    // A minimum of zero turns QVRTR503 off, both for owner directories and for domain directories.
    const facts::RuleMetadata* r503 = min_prefix == 0 ? nullptr : selected_rule(selected, "QVRTR503");

    std::vector<std::vector<std::string_view>> levels;
    // The levels and roots are split once for all models. Their views point into the
    // configuration's strings.
    for (const std::string& level : config.layout.levels) levels.push_back(split_segments(level));
    std::vector<std::vector<std::string_view>> roots;
    for (const std::string& root : config.layout.domain_roots) roots.push_back(split_segments(root));

    std::vector<facts::Fault> faults;
    // Owner trees by (domain root, level), each text compared bytewise on its own.
    std::map<std::pair<std::string, std::string>, OwnerTree> owner_trees;
    OwnerTree domain_tree;

    for (const facts::Model& model : request.models) {
        const std::string& path = model.relative_path;
        LayoutResolution resolution = resolve_model_layout(path, levels, roots);
        if (resolution.kind == LayoutResolution::Kind::Unresolved) {
            if (r500 != nullptr) {
                faults.push_back(make_project_fault(
                    *r500, path, "model does not resolve beneath a configured domain root and level",
                    "Move this model beneath one of the configured levels: " + join_texts(config.layout.levels, ", ") +
                        "."));
            }
            // Unresolved and ambiguous models enter no tree, so they take no part in R501 or R503.
            continue;
        }
        if (resolution.kind == LayoutResolution::Kind::Ambiguous) {
            if (r500 != nullptr) {
                std::string listed = join_texts(resolution.labels, ", ");
                // For example, 70 candidates with 64 labels adds ", and 6 more".
                if (resolution.candidate_count > resolution.labels.size()) {
                    listed += ", and " + std::to_string(resolution.candidate_count - resolution.labels.size()) + " more";
                }
                faults.push_back(make_project_fault(
                    *r500, path, "model has ambiguous domain-root and level candidates: " + listed,
                    "Set vesk.layout.domain_roots to the intended normalized roots."));
            }
            continue;
        }
        LayoutCandidate& candidate = resolution.candidate;
        const std::size_t depth = candidate.owner_path.size();
        // Depth is the number of owner directories. With the default of 1, the owners {"finance",
        // "ap"} give depth 2 and are reported.
        if (r502 != nullptr && depth > max_depth) {
            faults.push_back(make_project_fault(
                *r502, path,
                "domain " + candidate.domain_root + " level " + candidate.level + " has ownership depth " +
                    std::to_string(depth) + "; configured maximum is " + std::to_string(max_depth),
                "Flatten this path beneath " + candidate.domain_root + "/" + candidate.level +
                    ", promote part of it into the domain root, or set vesk.thresholds.max_subdomain_depth to at least " +
                    std::to_string(depth) + "."));
        }
        // The domain root's segments are the path's segments after "models".
        const std::vector<std::string_view> segments = split_segments(path);
        // The root text was joined from segments 1..k-1, so splitting it again gives back k-1, the
        // root's segment count.
        const std::size_t root_segments = split_segments(candidate.domain_root).size();
        domain_tree.insert(std::vector<std::string_view>(segments.begin() + 1,
                                                         segments.begin() + 1 + static_cast<std::ptrdiff_t>(root_segments)),
                           path);
        // The (domain root, level) map keeps trees in bytewise order of root, then level, which
        // fixes the order of their faults.
        owner_trees[{candidate.domain_root, candidate.level}].insert(candidate.owner_path, path);
    }

    if (r501 != nullptr || r503 != nullptr) {
        for (const auto& [key, tree] : owner_trees) {
            const auto& [domain_root, level] = key;
            // The representatives are computed once per tree and indexed by node. They supply the
            // child model named by R501 and the paths handed to the prefix trie by R503.
            const auto representatives = tree.representatives();
            for (OwnerTree::Index index : tree.pre_order()) {
                const OwnerTree::Node& node = tree.node(index);
                // An owner holding both its own models and child owners is reported once, on its
                // first direct model.
                if (r501 != nullptr && !node.models.empty() && !node.children.empty()) {
                    std::string label = domain_root + "/" + level;
                    // The root node of the tree is labelled by domain root and level alone.
                    if (index != OwnerTree::kRoot) {
                        label.push_back('/');
                        label += tree.path_of(index);
                    }
                    const auto child_model = OwnerTree::first_model_in_subtree(node, representatives);
                    const std::string direct(node.models.front());
                    faults.push_back(make_project_fault(
                        *r501, direct,
                        "owner " + label + " mixes direct model " + direct + " with child-owned model " +
                            std::string(child_model ? *child_model : std::string_view("unknown child model")),
                        "Keep this owner as a leaf and flatten its child models, or move every direct model into a "
                        "meaningfully named child owner."));
                }
                // A prefix needs at least two siblings to share it. Children without a
                // representative are left out of the comparison.
                if (r503 != nullptr && node.children.size() >= 2) {
                    std::vector<PrefixEntry> entries;
                    for (const auto& [name, child] : node.children) {
                        if (representatives[child]) entries.push_back({name, *representatives[child]});
                    }
                    auto found = build_token_prefix_trie(*r503, entries, min_prefix, "owner directories");
                    std::move(found.begin(), found.end(), std::back_inserter(faults));
                }
            }
        }
    }

    if (r503 != nullptr) {
        const auto representatives = domain_tree.representatives();
        for (OwnerTree::Index index : domain_tree.post_order()) {
            const OwnerTree::Node& node = domain_tree.node(index);
            // As for owners, only nodes with two or more child directories can hide a shared
            // prefix.
            if (node.children.size() < 2) continue;
            std::vector<PrefixEntry> entries;
            for (const auto& [name, child] : node.children) {
                if (representatives[child]) entries.push_back({name, *representatives[child]});
            }
            auto found = build_token_prefix_trie(*r503, entries, min_prefix, "domain directories");
            std::move(found.begin(), found.end(), std::back_inserter(faults));
        }
    }

    // The container rules check their own selection, so they are called even when no layout rule
    // is selected.
    auto containers = evaluate_declaration_container_rules(selected, request);
    std::move(containers.begin(), containers.end(), std::back_inserter(faults));
    return faults;
}

}  // namespace vesk::rules
