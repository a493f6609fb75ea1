#pragma once
// Which of many texts occur in one text, in one pass over it (Aho-Corasick): the
// decision rules look up every literal of a model in its authored SQL, and a model
// can hold many literals.

#include <string_view>
#include <vector>

namespace vesk::rules {

// For each needle, in order, whether it occurs as a substring of `haystack` (byte for
// byte). An empty needle always occurs. Time is linear in the haystack's length plus
// the needles' total length.
std::vector<bool> find_substrings(std::string_view haystack, const std::vector<std::string_view>& needles);

}  // namespace vesk::rules
