#include "src/rules/analysis/owner_tree.hpp"

#include <algorithm>

namespace vesk::rules {

void OwnerTree::insert(const std::vector<std::string_view>& directories, std::string_view model_path) {
    Index node = kRoot;
    for (std::string_view name : directories) {
        auto found = nodes_[node].children.find(name);
        if (found != nodes_[node].children.end()) {
            node = found->second;
            continue;
        }
        const auto child = static_cast<Index>(nodes_.size());
        nodes_[node].children.emplace(name, child);
        Node& created = nodes_.emplace_back();
        created.parent = node;
        created.name = name;
        node = child;
    }
    nodes_[node].models.push_back(model_path);
}

std::vector<std::optional<std::string_view>> OwnerTree::representatives() const {
    std::vector<std::optional<std::string_view>> result(nodes_.size());
    for (Index index : post_order()) {
        const Node& n = nodes_[index];
        result[index] = n.models.empty() ? first_model_in_subtree(n, result) : std::optional(n.models.front());
    }
    return result;
}

std::optional<std::string_view> OwnerTree::first_model_in_subtree(
    const Node& node, const std::vector<std::optional<std::string_view>>& representatives) {
    for (const auto& [name, child] : node.children) {
        if (representatives[child]) return representatives[child];
    }
    return std::nullopt;
}

std::string OwnerTree::path_of(Index index) const {
    std::vector<std::string_view> names;
    for (Index at = index; at != kRoot; at = nodes_[at].parent) names.push_back(nodes_[at].name);
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!path.empty() || it != names.rbegin()) path.push_back('/');
        path.append(*it);
    }
    return path;
}

namespace {

// The nodes in pre-order (a node before its children), children taken in ascending
// or descending name order.
std::vector<OwnerTree::Index> pre_order_of(const OwnerTree& tree, bool descending) {
    std::vector<OwnerTree::Index> order;
    order.reserve(tree.size());
    std::vector<OwnerTree::Index> stack{OwnerTree::kRoot};
    while (!stack.empty()) {
        const OwnerTree::Index index = stack.back();
        stack.pop_back();
        order.push_back(index);
        // The stack takes the children in the reverse of the order they are visited in.
        const auto& children = tree.node(index).children;
        if (descending) {
            for (const auto& [name, child] : children) stack.push_back(child);
        } else {
            for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(it->second);
        }
    }
    return order;
}

}  // namespace

std::vector<OwnerTree::Index> OwnerTree::pre_order() const { return pre_order_of(*this, false); }

std::vector<OwnerTree::Index> OwnerTree::post_order() const {
    // The reverse of a pre-order that takes children in descending name order.
    std::vector<Index> order = pre_order_of(*this, true);
    std::reverse(order.begin(), order.end());
    return order;
}

}  // namespace vesk::rules
