/*
 * Answers, for each needle, whether it occurs in a haystack. With more than sixteen needles whose
 * total length stays below INT32_MAX, an Aho-Corasick automaton does the work. Its constructor
 * inserts each needle into a trie kept as a hash map of (state, byte) edges, and link() then sets
 * failure links in breadth-first order. occurrences walks the haystack once, marks the states it
 * visits, and pushes those marks along the failure chains. Otherwise each needle is looked up with
 * string_view::find.
 */
#include "src/rules/analysis/substring_search.hpp"

#include <cstdint>
#include <unordered_map>

namespace vesk::rules {
namespace {

// The trie of the needles with its failure links; state 0 is the root.
class Automaton {
public:
    // Needles that share a prefix share states. A duplicate needle adds no state, and an empty
    // needle ends at the root.
    explicit Automaton(const std::vector<std::string_view>& needles) {
        fail_.push_back(0);
        terminals_.reserve(needles.size());
        for (std::string_view needle : needles) {
            std::int32_t state = 0;
            for (char c : needle) {
                const std::int32_t next = step(state, c);
                if (next >= 0) {
                    state = next;
                    continue;
                }
                const auto added = static_cast<std::int32_t>(fail_.size());
                fail_.push_back(0);
                // children_of_ gets one entry per new state in creation order, so the parent and
                // byte of state s sit at index s-1.
                edges_.emplace(key(state, c), added);
                children_of_.emplace_back(state, c);
                state = added;
            }
            terminals_.push_back(state);
        }
        link();
    }

    std::vector<bool> occurrences(std::string_view haystack) const {
        std::vector<bool> reached(fail_.size(), false);
        reached[0] = true;
        std::int32_t state = 0;
        for (char c : haystack) {
            std::int32_t next = step(state, c);
            // On a miss, the walk falls back along failure links until some suffix can be extended
            // by c. If the root is reached with no edge for c, the walk restarts at the root.
            while (next < 0 && state != 0) {
                state = fail_[static_cast<std::size_t>(state)];
                next = step(state, c);
            }
            state = next < 0 ? 0 : next;
            reached[static_cast<std::size_t>(state)] = true;
        }
        // A state reached means every suffix of it (its failure chain) occurs too.
        for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
            // order_ is breadth-first and a failure link always points to a shallower state, so
            // walking it backwards finishes each state before its link target is visited. That
            // marks whole chains in one pass.
            if (reached[static_cast<std::size_t>(*it)]) reached[static_cast<std::size_t>(fail_[*it])] = true;
        }
        std::vector<bool> found;
        found.reserve(terminals_.size());
        for (std::int32_t terminal : terminals_) found.push_back(reached[static_cast<std::size_t>(terminal)]);
        return found;
    }

private:
    // The byte takes the low 8 bits and the state the rest, so each (state, byte) pair gets its
    // own key.
    static std::uint64_t key(std::int32_t state, char c) {
        return (static_cast<std::uint64_t>(state) << 8) | static_cast<unsigned char>(c);
    }

    std::int32_t step(std::int32_t state, char c) const {
        const auto it = edges_.find(key(state, c));
        return it == edges_.end() ? -1 : it->second;
    }

    // Failure links, breadth first: each state's link is the longest proper suffix of
    // its text that is also a trie path.
    void link() {
        std::vector<std::vector<std::pair<char, std::int32_t>>> children(fail_.size());
        for (std::size_t child = 1; child < fail_.size(); ++child) {
            const auto& [parent, c] = children_of_[child - 1];
            children[static_cast<std::size_t>(parent)].emplace_back(c, static_cast<std::int32_t>(child));
        }
        order_.reserve(fail_.size());
        order_.push_back(0);
        for (std::size_t i = 0; i < order_.size(); ++i) {
            const std::int32_t state = order_[i];
            for (const auto& [c, child] : children[static_cast<std::size_t>(state)]) {
                order_.push_back(child);
                if (state == 0) continue;  // the root's children link to the root
                // Example with needles he and she: the state for she has parent sh, whose link is
                // h. Since h has an edge e, she links to he.
                std::int32_t back = fail_[static_cast<std::size_t>(state)];
                std::int32_t next = step(back, c);
                while (next < 0 && back != 0) {
                    back = fail_[static_cast<std::size_t>(back)];
                    next = step(back, c);
                }
                fail_[static_cast<std::size_t>(child)] = next < 0 ? 0 : next;
            }
        }
    }

    std::vector<std::int32_t> fail_;
    std::unordered_map<std::uint64_t, std::int32_t> edges_;
    std::vector<std::pair<std::int32_t, char>> children_of_;  // per state after the root: (parent, byte)
    std::vector<std::int32_t> terminals_;
    std::vector<std::int32_t> order_;  // breadth-first
};

}  // namespace

std::vector<bool> find_substrings(std::string_view haystack, const std::vector<std::string_view>& needles) {
    if (needles.empty()) return {};
    std::size_t total = 0;
    for (std::string_view needle : needles) total += needle.size();
    // A few needles are searched one by one; the automaton pays off when there are many.
    constexpr std::size_t kFewNeedles = 16;
    // The automaton numbers its states with int32, so a total needle length at or above INT32_MAX
    // falls back to find.
    if (needles.size() > kFewNeedles && total < static_cast<std::size_t>(INT32_MAX))
        return Automaton(needles).occurrences(haystack);
    std::vector<bool> found;
    found.reserve(needles.size());
    // find of an empty needle returns 0, so empty needles are found here as well, which matches
    // the automaton.
    for (std::string_view needle : needles) found.push_back(haystack.find(needle) != std::string_view::npos);
    return found;
}

}  // namespace vesk::rules
