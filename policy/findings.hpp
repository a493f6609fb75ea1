#pragma once
// Findings: faults in the lifecycle library's own terms, their total order and
// their counts.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vesk::policy {

struct Finding {
    std::string code;
    std::string path;
    std::string message;
    std::optional<std::string> symbol;       // a named symbol inside the file
    std::optional<std::string> remediation;
    std::optional<std::uint32_t> line;
    std::optional<std::uint32_t> column;
    bool flagged = false;                    // ordered last; counted apart

    friend bool operator==(const Finding&, const Finding&) = default;
};

// The finding order: path, line, column, code, symbol, message, remediation,
// flagged; the first key that differs decides. Texts compare as unsigned bytes (a
// prefix first), absent values come before present ones, numbers compare as
// numbers, and false comes before true. Two findings are equivalent only when every
// field is equal.
bool finding_less(const Finding& a, const Finding& b) noexcept;

// A copy of the findings in the finding order; the input is not changed.
std::vector<Finding> sorted_findings(std::span<const Finding> findings);
// The same, sorting the given list in place of a copy.
std::vector<Finding> sorted_findings(std::vector<Finding>&& findings);

struct FindingCounts {
    std::uint64_t unflagged_count = 0;
    std::uint64_t flagged_count = 0;
    // Handed to count_findings and returned unchanged (callers pass zeros).
    std::uint64_t carried_first = 0;
    std::uint64_t carried_second = 0;

    friend bool operator==(const FindingCounts&, const FindingCounts&) = default;
};

FindingCounts count_findings(std::span<const Finding> findings, std::uint64_t carried_first = 0,
                             std::uint64_t carried_second = 0) noexcept;

}  // namespace vesk::policy
