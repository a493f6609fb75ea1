#pragma once
// Splitting "/"-separated paths.

#include <string_view>
#include <vector>

namespace vesk::rules {

// Splits a text at every "/" (empty pieces kept).
std::vector<std::string_view> split_segments(std::string_view text);

// The last "/"-separated piece of a path, or the whole path without a "/".
inline std::string_view file_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace vesk::rules
