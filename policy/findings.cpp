#include "policy/findings.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "policy/finding_order.hpp"

namespace vesk::policy {
namespace {

// Bytewise as unsigned values; a prefix sorts first.
int compare_bytes(std::string_view a, std::string_view b) noexcept {
    const std::size_t n = std::min(a.size(), b.size());
    if (n != 0) {
        const int c = std::memcmp(a.data(), b.data(), n);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

template <typename T>
int compare_values(const T& a, const T& b) noexcept {
    if constexpr (std::is_same_v<T, std::string>) return compare_bytes(a, b);
    else return a < b ? -1 : (b < a ? 1 : 0);
}

// Absent before present; two present values compare by content.
template <typename T>
int compare_optional(const std::optional<T>& a, const std::optional<T>& b) noexcept {
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
    return compare_values(*a, *b);
}

}  // namespace

bool finding_less(const Finding& a, const Finding& b) noexcept {
    int c = compare_bytes(a.path, b.path);
    if (c == 0) c = compare_optional(a.line, b.line);
    if (c == 0) c = compare_optional(a.column, b.column);
    if (c == 0) c = compare_bytes(a.code, b.code);
    if (c == 0) c = compare_optional(a.symbol, b.symbol);
    if (c == 0) c = compare_bytes(a.message, b.message);
    if (c == 0) c = compare_optional(a.remediation, b.remediation);
    if (c == 0) c = compare_values(a.flagged, b.flagged);
    return c < 0;
}

std::vector<Finding> sorted_findings(std::span<const Finding> findings) {
    return sorted_findings(std::vector<Finding>(findings.begin(), findings.end()));
}

std::vector<Finding> sorted_findings(std::vector<Finding>&& findings) {
    std::vector<Finding> out = std::move(findings);
    // An absent line or column comes before every present one.
    sort_in_finding_order(
        out, [](const Finding& f) { return std::string_view(f.path); },
        [](const Finding& f) {
            return std::pair<std::uint64_t, std::uint64_t>(f.line ? std::uint64_t{*f.line} + 1 : 0,
                                                           f.column ? std::uint64_t{*f.column} + 1 : 0);
        },
        finding_less);
    return out;
}

FindingCounts count_findings(std::span<const Finding> findings, std::uint64_t carried_first,
                             std::uint64_t carried_second) noexcept {
    FindingCounts counts;
    for (const Finding& f : findings) ++(f.flagged ? counts.flagged_count : counts.unflagged_count);
    counts.carried_first = carried_first;
    counts.carried_second = carried_second;
    return counts;
}

}  // namespace vesk::policy
