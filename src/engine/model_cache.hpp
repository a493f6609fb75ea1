#pragma once
// The per-model result cache under <project_dir>/target/vesk-cache.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"
#include "src/facts/fault.hpp"
#include "src/facts/model.hpp"

namespace vesk::engine {

// The model's cache key: the fingerprint of its identity document.
Result<std::string> model_cache_key(const facts::Model& model, std::string_view ruleset_fingerprint,
                                    std::optional<std::string_view> project_fingerprint);

// The cached faults, or none on a miss (missing, foreign or corrupt files are misses).
Result<std::optional<std::vector<facts::Fault>>> read_model_cache(const std::filesystem::path& cache_folder,
                                                                  std::string_view relative_path,
                                                                  std::string_view cache_key);

// Stores the model's faults atomically (temporary file in the same folder, then rename).
Status write_model_cache(const std::filesystem::path& cache_folder, std::string_view relative_path,
                         std::string_view cache_key, const std::vector<facts::Fault>& faults);

}  // namespace vesk::engine
