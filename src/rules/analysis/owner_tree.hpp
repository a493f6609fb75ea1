#pragma once
// A directory tree of model paths: each node holds the models placed directly in it
// (request order) and its child directories (bytewise name order). Nodes live in one
// vector and refer to each other by index, so a path of any depth is inserted, walked
// and dropped without recursion.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::rules {

class OwnerTree {
public:
    using Index = std::uint32_t;
    static constexpr Index kRoot = 0;

    struct Node {
        std::vector<std::string_view> models;
        std::map<std::string_view, Index> children;
        Index parent = kRoot;
        std::string_view name;  // the directory name; empty for the root
    };

    OwnerTree() : nodes_(1) {}

    // Walks from the root through `directories`, creating missing children, and
    // appends `model_path` at the node reached (the root for an empty list). The views
    // must outlive the tree.
    void insert(const std::vector<std::string_view>& directories, std::string_view model_path);

    const Node& node(Index index) const { return nodes_[index]; }
    std::size_t size() const { return nodes_.size(); }

    // The first model of every node's subtree: its first direct model, else that of
    // its first child by name, depth first. Computed for all nodes in one pass.
    std::vector<std::optional<std::string_view>> representatives() const;

    // The first model among the subtrees of `index`'s children, in name order.
    static std::optional<std::string_view> first_model_in_subtree(
        const Node& node, const std::vector<std::optional<std::string_view>>& representatives);

    // The directory names from the root down to `index`, joined with "/".
    std::string path_of(Index index) const;

    // Nodes in pre-order (a node before its children, children in name order) and in
    // post-order (children first, in name order).
    std::vector<Index> pre_order() const;
    std::vector<Index> post_order() const;

private:
    std::vector<Node> nodes_;
};

}  // namespace vesk::rules
