#pragma once
// Glob patterns over paths: one compiler and one matcher for every user.
//
// Syntax, matched against the whole path, case-sensitively, one character (code
// point) at a time:
//   *        any run of characters; with literal_separator, never "/"
//   ?        any one character; with literal_separator, not "/"
//   **       a whole path component that crosses separators: "**/x" (x at any
//            depth, the root included), "a/**/b" (zero or more components between),
//            "a/**" (anything below a/), and "**" alone (everything), when it is
//            bounded on each side by "/", the pattern's start or end, or the edge
//            of a brace alternative. Any other run of stars ("a**", "**.sql",
//            "***") means what one "*" means.
//   [...]    one character from a set of characters and ranges ("[a-z_]");
//            "[!...]" and "[^...]" negate; a "]" right after the opening (and
//            negation) is a member, as is "-" first or last. With
//            literal_separator a class never matches "/".
//   {a,b}    any one of the alternatives; groups do not nest; empty
//            alternatives are dropped, and a group with none matches the empty text.
// Every other character, the backslash included, stands for itself.
//
// Matching runs a lazily built deterministic automaton over the compiled patterns:
// each path character costs one table step, and the cost of building automaton
// states is bounded by the pattern size, so matching is linear in the path length
// for every pattern. The first few matches of a glob or a small set step through the
// patterns' states directly instead, building nothing, since many globs are only ever
// asked about a path or two. Compiled globs and sets are immutable values; they may be
// copied, and matched from several threads at once.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"

namespace vesk::glob {

struct Options {
    // "*", "?" and character classes never match "/"; only "**" crosses components.
    bool literal_separator = false;
};

class Glob;

namespace detail {
struct Fragment;
class Automaton;
struct SetIndex;
struct LazyAutomaton;
const Fragment& fragment_of(const Glob& glob) noexcept;
}  // namespace detail

// The message of a compile failure: "error parsing glob '{pattern}': {reason}", the
// pattern quoted as platform/base/echo.hpp says.
std::string format_glob_error(std::string_view pattern, std::string_view reason);

class Glob {
public:
    // Compiles a pattern, or fails with format_glob_error's text.
    static Result<Glob> compile(std::string_view pattern, Options options = {});
    // Fails exactly as compile does, without building the matcher: for callers that
    // must refuse a bad pattern but may never need to match.
    static Status check(std::string_view pattern, Options options = {});

    const std::string& pattern() const noexcept { return pattern_; }
    const Options& options() const noexcept { return options_; }

    // True when the whole path matches.
    bool is_match(std::string_view path) const;

private:
    friend class GlobSet;
    friend const detail::Fragment& detail::fragment_of(const Glob& glob) noexcept;
    Glob() = default;

    std::string pattern_;
    Options options_;
    std::shared_ptr<const detail::Fragment> fragment_;
    std::shared_ptr<detail::LazyAutomaton> automaton_;
};

// Many globs matched together in one pass over the path.
class GlobSet {
public:
    // The empty set, which matches nothing.
    GlobSet();

    // Combines the globs, in order; glob i of the span is pattern number i. Fails only
    // when the combined automaton would exceed its size limit.
    static Result<GlobSet> build(std::span<const Glob> globs);
    // The same, keeping the globs themselves rather than copies; on failure they are
    // left as they were.
    static Result<GlobSet> build(std::vector<Glob>&& globs);

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    // True when any glob of the set matches the whole path. A large set first narrows
    // the globs down by what the path must hold (its last component, a leading folder,
    // its extension), so the cost stays near one glob's for sets of thousands of such
    // patterns.
    bool is_match(std::string_view path) const;

    // The globs of the set, in order.
    std::span<const Glob> globs() const noexcept;

    // The numbers of the globs that match the whole path, ascending.
    std::vector<std::size_t> matches(std::string_view path) const;

private:
    // The combined automaton, built on first need: a large set answers is_match
    // through its index and builds this only when asked which globs match.
    detail::Automaton& automaton() const;

    std::size_t size_ = 0;
    std::shared_ptr<const std::vector<Glob>> globs_;
    std::shared_ptr<detail::LazyAutomaton> automaton_;
    std::shared_ptr<const detail::SetIndex> index_;  // for large sets only
};

// Collects globs for a set.
class GlobSetBuilder {
public:
    GlobSetBuilder& add(Glob glob) {
        globs_.push_back(std::move(glob));
        return *this;
    }
    std::size_t size() const noexcept { return globs_.size(); }
    Result<GlobSet> build() const { return GlobSet::build(globs_); }

private:
    std::vector<Glob> globs_;
};

}  // namespace vesk::glob
