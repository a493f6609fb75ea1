#pragma once
// The project file loader: the core of `load_config_json(project_dir)`.
//
// It reads `velmoric_project.toml` in the project directory, takes its `vesk` table,
// checks the table's keys, reads it into a VeskConfig, validates it and returns it as
// compact JSON with every default written out. Steps and their failure texts, in order:
//   1. path: the directory joined with the file name ("/" between them unless the
//      directory is empty or already ends with "/"); a path holding a NUL byte is
//      refused before any file call:
//        "could not load vesk config from {path}: path holds a NUL byte"
//      (the NUL bytes of the path shown as "\0");
//   2. read the whole file, which must be UTF-8:
//        "could not load vesk config from {path}: {system error text}"
//        "could not load vesk config from {path}: stream did not contain valid UTF-8"
//      a pipe, socket or device in the file's place (directly or through a link) is
//      not read, since it could block the call or never end:
//        "could not load vesk config from {path}: not a regular file"
//   3. parse it as TOML (a repeated key is a parse error):
//        "could not load vesk config from {path}: {parse error display form}"
//   4. the `vesk` key of the root table; absent: the default configuration (go to 8);
//      present but not a table: "vesk must be a table";
//   5. keys of the table outside the 18: "unknown vesk config keys: {sorted, ", "}";
//   6. each table entry of rule_exceptions, rule_ignores, select_star_allow and
//      threshold_overrides (in that order) must hold its record's required keys (in
//      declared order): "vesk.{list}.{key} must be a non-empty value";
//   7. read the table: "invalid vesk config: {TOML reading error display form}";
//   8. validate_config: its message unchanged;
//   9. write_vesk_config: the result.
// Nothing on disk changes. Nothing is cached between calls.

#include <string>
#include <string_view>

#include "platform/base/result.hpp"
#include "platform/toml/document.hpp"
#include "src/config/records.hpp"

namespace vesk::config {

inline constexpr std::string_view kProjectFileName = "velmoric_project.toml";

// The whole load, from the project directory to the configuration's JSON text.
Result<std::string> load_project_config(std::string_view project_dir);

// The configuration of a parsed project file: steps 4 to 8 above (no write).
Result<VeskConfig> config_from_project_document(const toml::Document& document);

// The project file's path for a directory (step 1's join).
std::string project_file_path(std::string_view project_dir);

}  // namespace vesk::config
