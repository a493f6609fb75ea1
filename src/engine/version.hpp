#pragma once
// The system's one version, written here only. The package metadata (pyproject.toml
// reads it from this line), the CMake project, the cache identity's runtime
// (kCacheRuntime) and the built-in rules' implementation fingerprint
// (kBuiltinImplementationFingerprint) all take it. The last two feed every cache key
// and ruleset fingerprint: a new version is a new engine, whose caches start afresh.

#include <string_view>

namespace vesk::engine {

inline constexpr std::string_view kVeskVersion = "0.75.1";

}  // namespace vesk::engine
