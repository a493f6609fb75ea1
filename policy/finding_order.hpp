#pragma once
// Puts records into the finding order (path, line, column, then the rest) at a cost
// close to linear in their number, for any record that has a path, a line and a column.
//
// An evaluation's findings come in runs that share a path (one model's faults), many
// runs already in path order. So each distinct path is ranked once, the records are
// placed by rank with a counting pass (stable), and only the records of one path are
// compared among themselves: by line and column as numbers, and by the caller's full
// order where those are equal. A group already in order is left as it is. The records
// are then moved into their places in one forward pass of swaps, without a second list.
//
// The result is the one a stable sort by the full order gives: the rank order is the
// bytewise path order, and every step keeps equal records in their first order.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vesk::policy {

// Each record's path number, numbers given in first-seen order, and the distinct
// paths by number (views of the records' own paths, or of texts equal to them).
struct PathNumbers {
    std::vector<std::uint32_t> number;
    std::vector<std::string_view> distinct;
};

// Numbers the records' paths; `path(r)` gives a record's path as a string_view. A run
// of records with one path is looked up once. At most UINT32_MAX records.
template <class Record, class Path>
PathNumbers number_paths(const std::vector<Record>& records, Path&& path) {
    const std::size_t n = records.size();
    PathNumbers numbers;
    numbers.number.resize(n);
    std::unordered_map<std::string_view, std::uint32_t> known;
    std::string_view previous;
    std::uint32_t previous_number = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view p = path(records[i]);
        if (i == 0 || p != previous) {
            const auto [at, added] = known.try_emplace(p, static_cast<std::uint32_t>(numbers.distinct.size()));
            if (added) numbers.distinct.push_back(p);
            previous = p;
            previous_number = at->second;
        }
        numbers.number[i] = previous_number;
    }
    return numbers;
}

// Puts records whose paths are numbered already (`numbers`, for these records as they
// stand; their views must hold until the ranks are found) into the finding order.
// `position(r)` gives a pair of numbers (line, column) that order as the full order
// orders them, and `less(a, b)` the full order (used only between records of one
// path, line and column). At most UINT32_MAX records.
template <class Record, class Position, class Less>
void sort_numbered_in_finding_order(std::vector<Record>& records, PathNumbers&& numbers, Position&& position,
                                    Less&& less) {
    const std::size_t n = records.size();
    if (n < 2) return;
    std::vector<std::uint32_t> number = std::move(numbers.number);
    std::vector<std::string_view> distinct = std::move(numbers.distinct);

    // Rank of each path number in bytewise path order (string_view compares bytes as
    // unsigned values, a prefix first).
    // The paths arrive in runs already in order (the models come in path order, with
    // a few project-level ones before them), so the runs are found and merged pairwise:
    // linear for a few runs, and never worse than a sort.
    std::vector<std::uint32_t> by_path(distinct.size());
    for (std::uint32_t k = 0; k < by_path.size(); ++k) by_path[k] = k;
    {
        const auto path_less = [&](std::uint32_t a, std::uint32_t b) { return distinct[a] < distinct[b]; };
        std::vector<std::size_t> bounds{0};
        for (std::size_t k = 1; k < by_path.size(); ++k)
            if (distinct[k] < distinct[k - 1]) bounds.push_back(k);
        bounds.push_back(by_path.size());
        while (bounds.size() > 2) {
            std::vector<std::size_t> merged{0};
            for (std::size_t r = 0; r + 1 < bounds.size(); r += 2) {
                if (r + 2 < bounds.size()) {
                    std::inplace_merge(by_path.begin() + static_cast<std::ptrdiff_t>(bounds[r]),
                                       by_path.begin() + static_cast<std::ptrdiff_t>(bounds[r + 1]),
                                       by_path.begin() + static_cast<std::ptrdiff_t>(bounds[r + 2]), path_less);
                    merged.push_back(bounds[r + 2]);
                } else {
                    merged.push_back(bounds[r + 1]);
                }
            }
            bounds = std::move(merged);
        }
    }
    std::vector<std::uint32_t> start(distinct.size() + 1, 0);  // per rank, then where each group starts
    {
        std::vector<std::uint32_t> rank(distinct.size());
        for (std::uint32_t r = 0; r < by_path.size(); ++r) rank[by_path[r]] = r;
        for (std::uint32_t& x : number) x = rank[x];
    }
    std::vector<std::uint32_t>().swap(by_path);
    std::vector<std::string_view>().swap(distinct);

    // Counting placement by rank: stable.
    for (const std::uint32_t r : number) ++start[r + 1];
    for (std::size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
    std::vector<std::uint32_t> order(n);  // order[k]: the record that goes to place k
    {
        std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
        for (std::uint32_t i = 0; i < n; ++i) order[next[number[i]]++] = i;
    }
    std::vector<std::uint32_t>().swap(number);

    // Within one path: line and column as numbers, then the full order; stable.
    auto within = [&](std::uint32_t a, std::uint32_t b) {
        const auto pa = position(records[a]);
        const auto pb = position(records[b]);
        if (pa != pb) return pa < pb;
        return less(records[a], records[b]);
    };
    for (std::size_t r = 0; r + 1 < start.size(); ++r) {
        const auto first = order.begin() + start[r];
        const auto last = order.begin() + start[r + 1];
        if (last - first < 2 || std::is_sorted(first, last, within)) continue;
        if (last - first <= 32) {
            // A model's few faults: an insertion sort, stable, with no buffer to allocate.
            for (auto at = first + 1; at != last; ++at) {
                const std::uint32_t held = *at;
                auto to = at;
                for (; to != first && within(held, *(to - 1)); --to) *to = *(to - 1);
                *to = held;
            }
        } else {
            std::stable_sort(first, last, within);
        }
    }

    // Moves the records into their places in place order: the record for place k is
    // swapped in from where it is now, and the record it displaces goes there. A few
    // records that move far (the project-level ones) shift every other record by as
    // many places, so the permutation's cycles stride across the whole list and, once
    // the records outgrow the cache, a cycle misses it on every step; here both places
    // only move forward, two streams the processor fetches ahead by itself.
    {
        std::vector<std::uint32_t> where(n), who(n);  // where each record is now; whose record is at a place
        for (std::uint32_t i = 0; i < n; ++i) where[i] = who[i] = i;
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint32_t at = where[order[k]];
            if (at == k) continue;
            using std::swap;  // a record's own swap where it has one
            swap(records[k], records[at]);
            const std::uint32_t displaced = who[k];
            who[at] = displaced;
            where[displaced] = at;
        }
    }
}

// `path(r)` gives a record's path as a string_view, `position(r)` a pair of numbers
// (line, column) that order as the full order orders them, and `less(a, b)` the full
// order (used only between records of one path, line and column).
template <class Record, class Path, class Position, class Less>
void sort_in_finding_order(std::vector<Record>& records, Path&& path, Position&& position, Less&& less) {
    const std::size_t n = records.size();
    if (n < 2) return;
    if (n > UINT32_MAX) {  // beyond the 32-bit places: the plain stable sort
        std::stable_sort(records.begin(), records.end(), [&](const Record& a, const Record& b) {
            const std::string_view pa = path(a), pb = path(b);
            if (pa != pb) return pa < pb;
            const auto xa = position(a), xb = position(b);
            if (xa != xb) return xa < xb;
            return less(a, b);
        });
        return;
    }
    sort_numbered_in_finding_order(records, number_paths(records, path), position, less);
}

}  // namespace vesk::policy
