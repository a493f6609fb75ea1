#include "policy/lifecycle.hpp"

#include <algorithm>

#include "policy/rule_codes.hpp"

namespace vesk::policy {

std::size_t add_rule_ignore(RuleIgnoreIndex& index, PathPatternSet patterns,
                            std::span<const std::string> selectors, std::span<const std::string> codes) {
    const std::size_t number = index.ignores.size();
    index.ignores.push_back(std::move(patterns));
    // A code is covered when one of its own prefixes is a selector: a few lookups in
    // the sorted selectors per code, however many selectors the ignore lists.
    std::vector<std::string_view> sorted(selectors.begin(), selectors.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (const std::string& code : codes) {
        bool covered = false;
        for (std::size_t length = 0; length <= code.size() && !covered; ++length)
            covered = std::binary_search(sorted.begin(), sorted.end(), std::string_view(code).substr(0, length));
        if (!covered) continue;
        auto& listed = index.by_code[code];
        if (listed.empty() || listed.back() != number) listed.push_back(number);
    }
    return number;
}

bool rule_ignore_matches_path(const PathPatternSet& patterns, std::string_view path) {
    return patterns.is_match(path);
}

bool rule_ignores_match(const RuleIgnoreIndex& index, std::string_view code, std::string_view path) {
    const auto listed = index.by_code.find(code);
    if (listed == index.by_code.end()) return false;
    for (std::size_t number : listed->second)
        if (rule_ignore_matches_path(index.ignores[number], path)) return true;
    return false;
}

}  // namespace vesk::policy
