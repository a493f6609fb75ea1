#pragma once
// What the policy library offers the engine for the lifecycle of an evaluation: the
// indexes of rule exceptions (exact suppressions) and rule ignores, the custom-host
// runner, and the ownership marker of generated skill documents. Everything under
// policy/src/ is the library's own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/interrupt.hpp"
#include "policy/errors.hpp"
#include "policy/findings.hpp"
#include "policy/repository_paths.hpp"

namespace vesk::policy {

// ---- Rule exceptions --------------------------------------------------------------------
// The exact-suppression index: which configured rule exception covers a finding.
// Keys compare as exact byte strings (no case folding, trimming or normalisation).
struct ExactSuppression {
    std::string code;
    std::string path;
    std::string reason;
    std::optional<std::string> symbol;  // absent: the whole file
};

// Hashing for maps keyed by text that are looked up with a string_view.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};
template <typename V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

// A suppression number is the suppression's position in the caller's list.
struct SuppressionPathEntry {
    std::optional<std::size_t> whole_file;
    TextMap<std::size_t> symbols;  // never both a whole-file suppression and symbols
};

struct ExactSuppressionIndex {
    TextMap<TextMap<SuppressionPathEntry>> by_code;  // code -> path -> entry
};

// Records suppression `number`. Fails with Message "overlapping exact suppressions
// for {code} at {path}" when the code and path already hold a whole-file
// suppression, or a whole-file one meets existing symbol suppressions, and with
// "duplicate exact suppression for {code} at {path}" for a symbol recorded twice.
// After a failure the index is to be discarded.
PolicyStatus insert_exact_suppression(ExactSuppressionIndex& index, std::size_t number,
                                      const ExactSuppression& suppression);

// The number of the suppression that covers a finding: the whole-file suppression of
// its code and path whatever its symbol, else the one of its symbol, else none.
std::optional<std::size_t> find_exact_suppression(const ExactSuppressionIndex& index, std::string_view code,
                                                  std::string_view path,
                                                  const std::optional<std::string>& symbol);
std::optional<std::size_t> find_exact_suppression(const ExactSuppressionIndex& index, const Finding& finding);

// ---- Rule ignores -----------------------------------------------------------------------
// The rule-ignore index: each configured rule ignore's compiled path patterns, and
// for each finding code the ignores whose selectors cover it.
struct RuleIgnoreIndex {
    std::vector<PathPatternSet> ignores;          // one per rule ignore, in configuration order
    TextMap<std::vector<std::size_t>> by_code;     // ignore numbers covering the code, ascending
};

// Appends one rule ignore (its compiled patterns) as the next ignore number, and
// lists that number for every code of `codes` that some selector covers (begins
// with the selector's bytes). `codes` are the distinct codes the index will be asked
// about; listing the same code twice is harmless. Returns the ignore's number.
std::size_t add_rule_ignore(RuleIgnoreIndex& index, PathPatternSet patterns,
                            std::span<const std::string> selectors, std::span<const std::string> codes);

// True when the path matches the set: the whole path against any of its patterns.
bool rule_ignore_matches_path(const PathPatternSet& patterns, std::string_view path);

// True when some ignore listed for the code matches the path; the ignores are tried
// in ascending order and the first match answers.
bool rule_ignores_match(const RuleIgnoreIndex& index, std::string_view code, std::string_view path);

// ---- The custom host --------------------------------------------------------------------
// The custom-host runner: starts the custom host in a process group of its own with its
// three standard streams piped, writes it a payload, captures its output up to a limit
// per stream, enforces a time limit, and always ends and reaps the whole group before it
// returns.
// The output limits the evaluation engine passes.
inline constexpr std::uint64_t kCustomHostStdoutLimit = 16'777'216;
inline constexpr std::uint64_t kCustomHostStderrLimit = 1'048'576;

// A time limit: whole seconds and a nanosecond part below 1,000,000,000.
struct HostDuration {
    std::uint64_t seconds = 0;
    std::uint32_t nanos = 0;

    static constexpr HostDuration from_millis(std::uint64_t millis) noexcept {
        return HostDuration{millis / 1000, static_cast<std::uint32_t>(millis % 1000) * 1'000'000u};
    }
    // seconds × 1000 + nanos ÷ 1,000,000, held at the largest value when it overflows.
    std::uint64_t millis() const noexcept;
};

struct CustomHostInvocation {
    std::string program;
    std::vector<std::string> arguments;
    std::string stdin_bytes;  // written to the host, followed by one line feed
    HostDuration timeout;
    std::uint64_t stdout_limit = kCustomHostStdoutLimit;
    std::uint64_t stderr_limit = kCustomHostStderrLimit;
    // Asked at every polling step while the host runs: when it answers true, the run
    // ends the host's group, reaps it and gives Message "interrupted".
    InterruptCheck interrupted;
};

struct CustomHostOutput {
    std::string stdout_bytes;  // at most stdout_limit bytes, raw
    std::string stderr_bytes;  // at most stderr_limit bytes, raw
    // The host's exit status, or 128 plus the signal number when a signal ended it.
    std::int32_t exit_code = 0;
};

// Runs the host to its end and blocks the calling thread until then. Returns its output
// and exit code (a non-zero code is not an error here), or one of: Message "custom host
// timeout is too large" or "interrupted"; Launch (start failures, read failures, a refused payload while
// the host exits 0); Timeout; CaptureLimit; HostFailed (worker and cleanup failures).
// The run takes at most its timeout, one 10 ms polling step, and 2 s of cleanup.
PolicyResult<CustomHostOutput> run_custom_host(const CustomHostInvocation& invocation);

// ---- Skill documents --------------------------------------------------------------------
// Stamping a generated skill document with its ownership marker, and telling later
// whether a document is still what its generator made from the same inputs.
//
// The content fingerprint stored in a marker is the byte fingerprint (see
// canonical_json.hpp) of the provisional document: the content followed by the
// marker line of the same record with an empty content fingerprint. The marker's own
// fields are therefore part of what is fingerprinted: editing them shows as Divergent.
// The state of a skill document, in this order (values 0 to 5).
enum class SkillFreshness : std::uint8_t {
    Fresh,      // owned by the caller, intact, made by the same generator from the same inputs
    Missing,    // no content was given
    Unowned,    // a legacy marker, or a marker naming another owner
    Stale,      // intact, but made by another generator or from other inputs
    Divergent,  // the content no longer matches the fingerprint in its marker
    Malformed,  // no single valid marker, or the provisional form cannot be rebuilt
};

// The state's name in lower case: "fresh", "missing", "unowned", "stale", "divergent"
// or "malformed".
std::string_view skill_freshness_name(SkillFreshness state) noexcept;

// The content, a line feed unless the content already ends with one (empty content
// gets one), the final marker line and a line feed. Fails with Message "skill owner,
// identity, and input fingerprint must be non-empty" when one of the three is blank
// (only White_Space; the values are stored untrimmed), with Message "generated skill
// content already contains an ownership marker" when the content holds a marker line,
// and with Serialization when a marker cannot be written or the provisional marker
// cannot be found again.
PolicyResult<std::string> render_skill_ownership(std::string_view owner, std::string_view identity,
                                                 std::string_view input_fingerprint, std::string_view content);

// The state of `content` (none: Missing; an empty text is content) for the caller's
// owner, identity and input fingerprint. Texts compare bytewise, exactly. Never fails:
// whatever cannot be read or rebuilt is Malformed.
SkillFreshness classify_skill_freshness(std::optional<std::string_view> content, std::string_view owner,
                                        std::string_view identity, std::string_view input_fingerprint);

}  // namespace vesk::policy
