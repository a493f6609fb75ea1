#pragma once
// Sibling names that spell an owner into their leading tokens ("finance_core",
// "finance_ops") instead of living in a folder of that name.
//
// Names split at every "_" (empty pieces count) into a token trie; every node with a
// non-empty token path where names part (two or more children, or a name ending there
// beside at least one child) and that covers at least `threshold` entries is one
// finding, reported in post-order with sibling subtrees in bytewise token order.

#include <cstdint>
#include <string_view>
#include <vector>

#include "src/facts/fault.hpp"
#include "src/facts/results.hpp"

namespace vesk::rules {

// One compared name and the path a fault about it is reported on. Both views must
// outlive the call.
struct PrefixEntry {
    std::string_view name;
    std::string_view path;
};

// The faults of every shared token prefix among `entries`, in finding order:
// "{count} sibling {kind} encode the implicit owner or bucket {prefix}" on the path of
// the first covered entry in token order (a node's own entries before its children's,
// equal names in input order). `count` counts entries, not distinct names. Callers
// run it only with a threshold of at least 1.
std::vector<facts::Fault> build_token_prefix_trie(const facts::RuleMetadata& rule,
                                                  const std::vector<PrefixEntry>& entries,
                                                  std::uint32_t threshold, std::string_view kind);

}  // namespace vesk::rules
