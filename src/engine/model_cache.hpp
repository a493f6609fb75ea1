#pragma once
// The per-model result cache under <project_dir>/target/vesk-cache.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/files/unique_fd.hpp"
#include "policy/cache_names.hpp"
#include "policy/errors.hpp"
#include "src/engine/version.hpp"
#include "src/facts/cache_records.hpp"
#include "src/facts/fault.hpp"
#include "src/facts/model.hpp"

namespace vesk::engine {

// The model's cache key: the fingerprint of its identity document. A model whose
// relative_path is not a repository path fails with invalid_model_path_message.
Result<std::string> model_cache_key(const facts::Model& model, std::string_view ruleset_fingerprint,
                                    std::optional<std::string_view> project_fingerprint);

// Start loading a model's memory ahead of its key. The models lie scattered in memory
// and are visited in path order, not in the order they were read, so the key, the
// first step to read a model, would otherwise wait on the memory of each of its texts
// and lists in turn. The loop over the models asks for the record of the model after
// next and for the texts and lists of the next one (whose record it asked for before).
void prefetch_model_record(const facts::Model& model) noexcept;
void prefetch_model_facts(const facts::Model& model) noexcept;

// The cache folder of one evaluation. Once the folder can be opened, each model's
// file is looked up by its name in it instead of through the whole path again; until
// then (the folder does not exist before the first write creates it) every read goes
// through the full path, with the same answers. Writes create the folder once, then
// work by name in the opened folder; a folder removed during the evaluation is made
// again by every write that finds it gone, as often as it keeps vanishing (within
// kMaxCacheFolderLosses per write).
// How often one write makes the cache folder again after losing it. Someone removing
// the folder now and then costs a write one or two tries; only a loop that removes it
// as fast as it appears comes near this.
inline constexpr int kMaxCacheFolderLosses = 100;

// For the tests: called with the folder's path at each moment a write can lose the
// folder to someone removing it (after making it and before opening it, before the
// temporary file is made, before the rename).
using CacheFolderRaceHook = void (*)(const std::filesystem::path& folder);
void set_cache_folder_race_hook(CacheFolderRaceHook hook) noexcept;

class CacheFolder {
public:
    explicit CacheFolder(std::filesystem::path path) : path_(std::move(path)) {}
    const std::filesystem::path& path() const noexcept { return path_; }
    // The opened folder, opening it when needed; -1 while it cannot be opened.
    int descriptor() const;
    // Whether the folder is not there (nor anything else under its name), so that no
    // file can be read from it yet. An error other than its absence is not absence: the
    // reads report it.
    bool absent() const;
    // Stores the model's faults atomically: a temporary file in the folder, renamed
    // over the model's file. Errors as write_cache_envelope's.
    policy::PolicyStatus write(std::string_view relative_path, std::string_view cache_key,
                               const std::vector<facts::Fault>& faults) const;
    // The name of the model's file in the folder (the 64 digits of its path's digest and
    // ".json"); valid until the next call with another path.
    const char* file_name(std::string_view relative_path) const;

private:
    // Creates the folder (once) and opens it, or the Cache error of the folder's path.
    // `losses` counts the times the write found the folder gone, here included.
    policy::PolicyStatus prepare_for_writing(int& losses) const;

    std::filesystem::path path_;
    mutable files::UniqueFd fd_;
    mutable policy::CacheFileName name_;
    mutable std::string named_path_;  // the path name_ was made for
    mutable bool named_ = false;
    mutable bool created_ = false;  // made (or found) by this object since fd_ was opened
    // The envelope's text written into storage reused from model to model.
    std::string_view envelope_text(std::string_view cache_key, const std::vector<facts::Fault>& faults) const;
    static constexpr std::size_t kKeptTextRoom = std::size_t{1} << 20;
    mutable std::unique_ptr<char[]> text_;
    mutable std::size_t text_room_ = 0;
    mutable std::uint32_t pid_ = 0;  // the process's id, once a write has asked for it
};

// The text of a cache file: the canonical JSON of the envelope of schema 1 under the
// key, holding the faults (what facts::cache_envelope_text gives, written straight
// from the faults into `out`, which it replaces).
void write_cache_envelope_text(std::string& out, std::string_view cache_key, const std::vector<facts::Fault>& faults);

// The cached faults, or none on a miss (missing, foreign or corrupt files are misses).
Result<std::optional<std::vector<facts::Fault>>> read_model_cache(const std::filesystem::path& cache_folder,
                                                                  std::string_view relative_path,
                                                                  std::string_view cache_key);
Result<std::optional<std::vector<facts::Fault>>> read_model_cache(const CacheFolder& cache_folder,
                                                                  std::string_view relative_path,
                                                                  std::string_view cache_key);
// The same, a hit's faults appended to `faults` (which a miss or an error leaves as it
// was); whether it was a hit.
Result<bool> read_model_cache_into(const CacheFolder& cache_folder, std::string_view relative_path,
                                   std::string_view cache_key, std::vector<facts::Fault>& faults);

// Stores the model's faults atomically (temporary file in the same folder, then rename).
Status write_model_cache(const std::filesystem::path& cache_folder, std::string_view relative_path,
                         std::string_view cache_key, const std::vector<facts::Fault>& faults);
Status write_model_cache(const CacheFolder& cache_folder, std::string_view relative_path,
                         std::string_view cache_key, const std::vector<facts::Fault>& faults);

// ---- The pieces -------------------------------------------------------------------------
// read_model_cache and write_model_cache only turn these PolicyErrors into messages
// ("could not read vesk cache: {}", "could not write vesk cache: {}"); model_cache_key
// prefixes "invalid vesk lifecycle: ".

// The identity of the engine and of its fact format in every model's identity document.
inline constexpr std::string_view kCacheProducer = "velmoric-vesk";
inline constexpr std::string_view kCacheFactSchema = "velmoric-vesk-model-v1";
inline constexpr std::string_view kCacheRuntime = kVeskVersion;
inline constexpr std::string_view kModelLocalConfiguration = "model-local";
inline constexpr std::string_view kCompiledModelFingerprint = "compiled-model-v1";

// The stored faults; none for a missing file or folder, a file that is not an envelope,
// another schema or another key (and for a pipe or device in the file's place). Any
// other failure to read is the Cache error of the file's path.
policy::PolicyResult<std::optional<std::vector<facts::Fault>>> read_cache_envelope(
    const std::filesystem::path& cache_folder, std::string_view relative_path, std::string_view cache_key);
policy::PolicyResult<std::optional<std::vector<facts::Fault>>> read_cache_envelope(
    const CacheFolder& cache_folder, std::string_view relative_path, std::string_view cache_key);

// Creates the folder (tolerating others creating it at the same time), writes the
// envelope to a temporary file beside the cache file and renames it over the file.
// A failed write or rename removes the temporary file. Errors: the Cache error of the
// folder, the temporary file or the cache file (with the first rename's error).
// When the folder vanishes under a write (removed after it was made, or before it
// could be opened), it is made again and the write tried again, up to
// kMaxCacheFolderLosses times; only a folder removed faster than it can be written in,
// again and again, fails, with the cause the system gave for the last loss.
policy::PolicyStatus write_cache_envelope(const std::filesystem::path& cache_folder, std::string_view relative_path,
                                          std::string_view cache_key, const std::vector<facts::Fault>& faults);

}  // namespace vesk::engine
