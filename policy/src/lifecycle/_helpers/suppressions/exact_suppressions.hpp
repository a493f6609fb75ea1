#pragma once
// The exact-suppression index: which configured rule exception covers a finding.
// Keys compare as exact byte strings (no case folding, trimming or normalisation).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "policy/errors.hpp"
#include "policy/findings.hpp"

namespace vesk::policy {

struct ExactSuppression {
    std::string code;
    std::string path;
    std::string reason;
    std::optional<std::string> symbol;  // absent: the whole file
};

// Hashing for maps keyed by text that are looked up with a string_view.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};
template <typename V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

// A suppression number is the suppression's position in the caller's list.
struct SuppressionPathEntry {
    std::optional<std::size_t> whole_file;
    TextMap<std::size_t> symbols;  // never both a whole-file suppression and symbols
};

struct ExactSuppressionIndex {
    TextMap<TextMap<SuppressionPathEntry>> by_code;  // code -> path -> entry
};

// Records suppression `number`. Fails with Message "overlapping exact suppressions
// for {code} at {path}" when the code and path already hold a whole-file
// suppression, or a whole-file one meets existing symbol suppressions, and with
// "duplicate exact suppression for {code} at {path}" for a symbol recorded twice.
// After a failure the index is to be discarded.
PolicyResult<std::monostate> insert_exact_suppression(ExactSuppressionIndex& index, std::size_t number,
                                                      const ExactSuppression& suppression);

// The number of the suppression that covers a finding: the whole-file suppression of
// its code and path whatever its symbol, else the one of its symbol, else none.
std::optional<std::size_t> find_exact_suppression(const ExactSuppressionIndex& index, std::string_view code,
                                                  std::string_view path,
                                                  const std::optional<std::string>& symbol);
std::optional<std::size_t> find_exact_suppression(const ExactSuppressionIndex& index, const Finding& finding);

}  // namespace vesk::policy
