#pragma once
// Repository paths (texts relative to the project root, "/" as the only separator)
// and path patterns, which select repository paths.

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/glob/glob.hpp"
#include "policy/errors.hpp"

namespace vesk::policy {

// True when the text, tested as bytes, is non-empty; does not begin with "/"; holds
// no backslash and no NUL; has no drive prefix (a first component that begins with
// an ASCII letter and ":"); and has no empty, "." or ".." component. Nothing is
// trimmed or normalised.
bool is_repository_path(std::string_view text) noexcept;

// Nothing, or InvalidRepositoryPath carrying a copy of the text.
PolicyStatus validate_repository_path(std::string_view text);

// A compiled path pattern and a compiled list of them.
using PathPattern = glob::Glob;
using PathPatternSet = glob::GlobSet;

// The glob text a pattern compiles as: the pattern itself when it holds "/" or is
// "**", otherwise "**/" and the pattern, so a bare name matches at any depth.
std::string path_pattern_glob_text(std::string_view pattern);

// Compiles a path pattern: a repository path in glob syntax, case-sensitive, with
// literal separators ("*" and "?" never match "/"; only "**" crosses components).
// Fails with InvalidPathPattern carrying the caller's text (never the prefixed one).
PolicyResult<PathPattern> compile_path_pattern(std::string_view pattern);

// Compiles every pattern, in order, into one set (the first failure wins); an empty
// list gives a set that matches nothing. When the set itself cannot be built, fails
// with InvalidPathPattern whose text is every pattern joined with ", ".
PolicyResult<PathPatternSet> compile_path_patterns(std::span<const std::string> patterns);

}  // namespace vesk::policy
