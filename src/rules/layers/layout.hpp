#pragma once
// How a model path reads as "models/" + domain root + "/" + level + "/" + owner
// directories + "/" + file: the resolution the domain layout rules (QVRTR500-QVRTR503)
// judge.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::rules {

// One reading of a model path.
struct LayoutCandidate {
    std::string domain_root;
    std::string level;
    std::vector<std::string_view> owner_path;  // views into the model's path
};

struct LayoutResolution {
    enum class Kind { Resolved, Unresolved, Ambiguous };
    Kind kind = Kind::Unresolved;
    LayoutCandidate candidate;        // when resolved
    // When ambiguous: "{root} at {level}" in candidate order, for at most the first
    // kMaxListedCandidates candidates, and how many candidates there are in all.
    std::vector<std::string> labels;
    std::size_t candidate_count = 0;
};

// Each label of an ambiguous model is as long as its path, and a path of n segments
// can have n candidates, so listing them all would make a message quadratic in the
// path's length; beyond this many the message names the rest by their number. A valid
// configuration matches at most one level at each position (no level repeats or
// extends another), so only a path holding more than this many level folders reaches
// the limit; every real path is listed in full.
inline constexpr std::size_t kMaxListedCandidates = 64;

LayoutResolution resolve_model_layout(std::string_view relative_path,
                                      const std::vector<std::vector<std::string_view>>& levels,
                                      const std::vector<std::vector<std::string_view>>& domain_roots);

}  // namespace vesk::rules
