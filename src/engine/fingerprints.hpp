#pragma once
// The ruleset fingerprint (what was selected and how it is configured) and the project
// fingerprint (the project's files, or a digest the caller supplies). Both are 64
// lowercase hexadecimal digits of SHA-256 over compact JSON in declaration order.

#include <string>
#include <string_view>

#include "platform/base/result.hpp"
#include "src/config/records.hpp"
#include "src/engine/types.hpp"
#include "src/facts/request.hpp"

namespace vesk::engine {

Result<std::string> compute_ruleset_fingerprint(const Selection& selection, const config::VeskConfig& config);

// True when some selected rule is project-wide, custom, or has a code beginning "QVRTX".
bool needs_project_fingerprint(const Selection& selection);

// Hashes every project file (see the implementation for which) under project_dir.
Result<std::string> fingerprint_project_files(std::string_view project_dir, const facts::EvaluateRequest& request);

// The project fingerprint seeded with the caller's text in place of the file digest.
Result<std::string> finish_project_fingerprint(std::string_view seed, const facts::EvaluateRequest& request);

}  // namespace vesk::engine
