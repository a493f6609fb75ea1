/*
 * A tree of directory names whose nodes list the models filed directly in them; both walks take
 * children in name order, and representatives relies on the post-order reaching children before
 * parents.
 */
#include "src/rules/_helpers/domain_layout/owner_tree.hpp"

#include <algorithm>

namespace vesk::rules {

void OwnerTree::insert(const std::vector<std::string_view>& directories, std::string_view model_path) {
    // Descends from the root one name at a time, creating missing nodes; an empty list files the
    // model at the root.
    Index node = kRoot;
    for (std::string_view name : directories) {
        auto found = nodes_[node].children.find(name);
        if (found != nodes_[node].children.end()) {
            node = found->second;
            continue;
        }
        // The child is linked before emplace_back, and nodes_ is indexed afresh each time, since
        // emplace_back may reallocate.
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
        // A node without models of its own takes the first child's representative in name order; a
        // subtree without any model stays empty.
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
        // A slash goes before every name but the outermost: names collected as c, b, a give a/b/c,
        // and the root gives an empty path.
        if (!path.empty() || it != names.rbegin()) path.push_back('/');
        path.append(*it);
    }
    return path;
}

std::vector<OwnerTree::Index> OwnerTree::pre_order() const {
    std::vector<Index> order;
    order.reserve(nodes_.size());
    std::vector<Index> stack{kRoot};
    while (!stack.empty()) {
        const Index index = stack.back();
        stack.pop_back();
        order.push_back(index);
        const auto& children = nodes_[index].children;
        // Reversed, so the first name pops first.
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(it->second);
    }
    return order;
}

std::vector<OwnerTree::Index> OwnerTree::post_order() const {
    // The reverse of a pre-order that takes children in descending name order.
    std::vector<Index> order;
    order.reserve(nodes_.size());
    std::vector<Index> stack{kRoot};
    while (!stack.empty()) {
        const Index index = stack.back();
        stack.pop_back();
        order.push_back(index);
        for (const auto& [name, child] : nodes_[index].children) stack.push_back(child);
    }
    // A root with children a and b pops as root, b, a; reversed, that is a, b, root.
    std::reverse(order.begin(), order.end());
    return order;
}

}  // namespace vesk::rules
