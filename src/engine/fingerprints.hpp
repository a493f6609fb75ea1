#pragma once
// The ruleset fingerprint (what was selected and how it is configured) and the project
// fingerprint (the project's files, or a digest the caller supplies). Both are 64
// lowercase hexadecimal digits of SHA-256 over compact JSON in declaration order.

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/interrupt.hpp"
#include "platform/base/result.hpp"
#include "src/config/records.hpp"
#include "src/engine/types.hpp"
#include "src/facts/request.hpp"

namespace vesk::engine {

Result<std::string> compute_ruleset_fingerprint(const Selection& selection, const config::VeskConfig& config);

// True when some selected rule is project-wide, custom, or has a code beginning "QVRTX".
bool needs_project_fingerprint(const Selection& selection);

// The project fingerprint seeded with the raw 32-byte digest of the walk's files (each
// one's relative path, then its bytes, in project_path_less order; only regular files
// are read, so a pipe or device with a kept name is left out). Fails with the walk's
// messages or "could not fingerprint vesk project file {path}: {system error text}",
// or with kInterruptedMessage when `interrupted` answers true as the walk enters a
// folder.
Result<std::string> fingerprint_project_files(std::string_view project_dir, const facts::EvaluateRequest& request,
                                              const InterruptCheck& interrupted = {});

// The project fingerprint seeded with the caller's text in place of the file digest:
// SHA-256 of the seed bytes, then "[" public_enums "," public_constants "," sql_tests
// "," sql_scenarios "]" as compact JSON. Never fails.
Result<std::string> finish_project_fingerprint(std::string_view seed, const facts::EvaluateRequest& request);

// ---- The pieces of the project fingerprint ------------------------------------------

// The walk under project_dir: the relative paths (names joined with "/", raw bytes) of
// every file whose extension is exactly sql, yml, yaml, toml or py, in project_path_less
// order. Folders named exactly "target" are skipped at any depth. Links are followed,
// and each folder (known by its device and inode) is entered at most once: the walk
// goes depth first through each folder's entries in name order, so a folder that links
// make reachable by several paths is walked under the first of them in path order and
// adds nothing under the others. So the walk ends, in time proportional to the folders
// really on disk, whatever web of links it meets. Folders on the system's own file
// systems (/proc, /sys and their kin) are never entered, and a link whose target does
// not exist is passed over. Folders are opened relative to their parents, so a tree
// deeper than the system's path limit is walked whole.
// Fails with "could not read vesk project directory: {}" or "could not read vesk
// project entry: {}" (the system's error text), or with kInterruptedMessage.
Result<std::vector<std::string>> collect_project_files(std::string_view project_dir,
                                                       const InterruptCheck& interrupted = {});

// The order of the walk's paths: component by component, each compared as bytes, a
// path before its own extensions ("models/a.sql" before "models.sql").
bool project_path_less(std::string_view a, std::string_view b) noexcept;

// The bytes as UTF-8 text, every ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace vesk::engine
