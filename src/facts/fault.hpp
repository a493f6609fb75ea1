#pragma once
// One finding of one rule: (code, path, line, column, message, remediation).
//
// Every key is required on every reading path; the readers check types only. Faults
// are read three ways:
//   - from text with positions: a cache file's `value` list (the cache envelope
//     reader of cache_records.hpp);
//   - from the custom host's payload, a JSON value already parsed (read_fault_list_value):
//     errors carry no position; an object cannot repeat a key (the parse kept the last
//     value); an array form longer than six elements has its six fields read and then
//     fails with "invalid length {n}, expected fewer elements in array".
// Written compactly with the six keys in declared order (the evaluation result), and
// as a JSON value with the same keys (the cache envelope, written canonically).
// The JSON field tables, readers and writers are in fault_json.hpp.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vesk::facts {

struct Fault {
    std::string code;
    std::string path;
    std::uint64_t line = 1;
    std::uint64_t column = 1;
    std::string message;
    std::string remediation;
    friend bool operator==(const Fault&, const Fault&) = default;
    // Member by member: the finding order exchanges faults in place, and three moves of
    // every text cost more than one exchange of each.
    friend void swap(Fault& a, Fault& b) noexcept {
        a.code.swap(b.code);
        a.path.swap(b.path);
        std::swap(a.line, b.line);
        std::swap(a.column, b.column);
        a.message.swap(b.message);
        a.remediation.swap(b.remediation);
    }
};
// A member added to Fault is to be added to swap above too.
static_assert(sizeof(Fault) == 4 * sizeof(std::string) + 2 * sizeof(std::uint64_t));

// The most faults a payload reader reserves room for before reading; a longer payload
// grows the list as elements arrive, so no payload forces one large allocation.
inline constexpr std::size_t kFaultReserveLimit = 9362;

}  // namespace vesk::facts
