#pragma once
// Stamping a generated skill document with its ownership marker, and telling later
// whether a document is still what its generator made from the same inputs.
//
// The content fingerprint stored in a marker is the byte fingerprint (see
// canonical_json.hpp) of the provisional document: the content followed by the
// marker line of the same record with an empty content fingerprint. The marker's own
// fields are therefore part of what is fingerprinted: editing them shows as Divergent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "policy/errors.hpp"

namespace vesk::policy {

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
