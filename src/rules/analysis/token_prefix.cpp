#include "src/rules/analysis/token_prefix.hpp"

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <utility>

namespace vesk::rules {
namespace {

constexpr std::uint32_t kNone = UINT32_MAX;

// Nodes live in one vector and refer to each other by index, so a name of any number
// of tokens builds, walks and drops without recursion.
struct TrieNode {
    std::map<std::string_view, std::uint32_t> children;  // bytewise token order
    std::uint32_t first_own = kNone;  // first entry whose tokens end here
    std::uint32_t own_count = 0;
    // The node's token path is the first `prefix_length` bytes of `prefix_source`, the
    // name of the first entry that passed through it.
    std::string_view prefix_source;
    std::size_t prefix_length = 0;
    std::uint32_t depth = 0;  // number of tokens on the path
    // Filled by the walk: entries covered by the subtree and the first of them.
    std::uint64_t covered = 0;
    std::uint32_t first_covered = kNone;
};

std::vector<TrieNode> build_trie(const std::vector<PrefixEntry>& entries) {
    std::vector<TrieNode> nodes(1);
    for (std::uint32_t index = 0; index < entries.size(); ++index) {
        const std::string_view name = entries[index].name;
        std::uint32_t node = 0;
        std::size_t start = 0;
        while (true) {
            const std::size_t end = std::min(name.find('_', start), name.size());
            const std::string_view token = name.substr(start, end - start);
            auto found = nodes[node].children.find(token);
            std::uint32_t child;
            if (found != nodes[node].children.end()) {
                child = found->second;
            } else {
                child = static_cast<std::uint32_t>(nodes.size());
                const std::uint32_t depth = nodes[node].depth + 1;
                nodes[node].children.emplace(token, child);
                TrieNode& created = nodes.emplace_back();
                created.prefix_source = name;
                created.prefix_length = end;
                created.depth = depth;
            }
            node = child;
            if (end == name.size()) break;
            start = end + 1;
        }
        TrieNode& last = nodes[node];
        if (last.own_count++ == 0) last.first_own = index;
    }
    return nodes;
}

facts::Fault make_shared_prefix_fault(const facts::RuleMetadata& rule, std::string_view prefix,
                                      std::string_view path, std::uint64_t count, std::string_view kind) {
    facts::Fault fault;
    fault.code = rule.code;
    fault.path = std::string(path);
    fault.message = std::to_string(count) + " sibling " + std::string(kind) +
                    " encode the implicit owner or bucket " + std::string(prefix);
    fault.remediation = "Consolidate these siblings beneath " + std::string(prefix) +
                        "/, or rename them when the shared token prefix is not a real concern.";
    return fault;
}

}  // namespace

std::vector<facts::Fault> build_token_prefix_trie(const facts::RuleMetadata& rule,
                                                  const std::vector<PrefixEntry>& entries,
                                                  std::uint32_t threshold, std::string_view kind) {
    std::vector<facts::Fault> faults;
    if (entries.size() < 2) return faults;  // one entry never parts from another
    std::vector<TrieNode> nodes = build_trie(entries);

    // Post-order walk with an explicit stack: a node is finished once every child,
    // taken in token order, is finished.
    struct Frame {
        std::uint32_t node;
        std::map<std::string_view, std::uint32_t>::const_iterator next;
    };
    std::vector<Frame> stack;
    stack.push_back({0, nodes[0].children.cbegin()});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next != nodes[frame.node].children.cend()) {
            const std::uint32_t child = frame.next->second;
            ++frame.next;
            stack.push_back({child, nodes[child].children.cbegin()});
            continue;
        }
        TrieNode& node = nodes[frame.node];
        stack.pop_back();
        node.covered = node.own_count;
        node.first_covered = node.first_own;
        for (const auto& [token, child] : node.children) {
            node.covered += nodes[child].covered;
            if (node.first_covered == kNone) node.first_covered = nodes[child].first_covered;
        }
        const std::size_t branches = node.children.size() + (node.own_count > 0 ? 1 : 0);
        if (node.depth > 0 && branches >= 2 && node.covered >= threshold) {
            faults.push_back(make_shared_prefix_fault(rule, node.prefix_source.substr(0, node.prefix_length),
                                                      entries[node.first_covered].path, node.covered, kind));
        }
    }
    return faults;
}

}  // namespace vesk::rules
