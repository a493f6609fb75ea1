#include "policy/lifecycle.hpp"

#include <utility>

#include "platform/unicode/white_space.hpp"
#include "policy/canonical_json.hpp"
#include "policy/src/lifecycle/_helpers/skills/ownership_marker.hpp"

namespace vesk::policy {

std::string_view skill_freshness_name(SkillFreshness state) noexcept {
    switch (state) {
        case SkillFreshness::Fresh: return "fresh";
        case SkillFreshness::Missing: return "missing";
        case SkillFreshness::Unowned: return "unowned";
        case SkillFreshness::Stale: return "stale";
        case SkillFreshness::Divergent: return "divergent";
        case SkillFreshness::Malformed: return "malformed";
    }
    return "malformed";
}

PolicyResult<std::string> render_skill_ownership(std::string_view owner, std::string_view identity,
                                                 std::string_view input_fingerprint, std::string_view content) {
    if (unicode::is_blank(owner) || unicode::is_blank(identity) || unicode::is_blank(input_fingerprint))
        return message_error("skill owner, identity, and input fingerprint must be non-empty");
    if (!find_marker_lines(content).empty())
        return message_error("generated skill content already contains an ownership marker");

    SkillOwnership record;
    record.schema = kSkillOwnershipSchema;
    record.owner = owner;
    record.identity = identity;
    record.input_fingerprint = input_fingerprint;

    PolicyResult<std::string> provisional_line = render_marker_line(record);
    if (!provisional_line.ok()) return std::move(provisional_line).take_error();
    const std::string provisional = append_marker_line(content, provisional_line.value());

    record.content_fingerprint = fingerprint_bytes(provisional);
    PolicyResult<std::string> final_line = render_marker_line(record);
    if (!final_line.ok()) return std::move(final_line).take_error();

    std::optional<std::string> stamped =
        replace_last_marker(provisional, provisional_line.value(), final_line.value());
    if (!stamped) return serialization_error("could not replace provisional skill ownership marker");
    return std::move(*stamped);
}

SkillFreshness classify_skill_freshness(std::optional<std::string_view> content, std::string_view owner,
                                        std::string_view identity, std::string_view input_fingerprint) {
    if (!content) return SkillFreshness::Missing;
    std::optional<ParsedSkillMarker> marker = parse_skill_ownership_marker(*content);
    if (!marker) return SkillFreshness::Malformed;
    const SkillOwnership* stored = std::get_if<SkillOwnership>(&marker->record);
    if (stored == nullptr || stored->owner != owner) return SkillFreshness::Unowned;

    SkillOwnership provisional_record = *stored;
    provisional_record.content_fingerprint.clear();
    const PolicyResult<std::string> provisional_line = render_marker_line(provisional_record);
    if (!provisional_line.ok()) return SkillFreshness::Malformed;
    const std::optional<std::string> provisional =
        replace_last_marker(*content, marker->line, provisional_line.value());
    if (!provisional) return SkillFreshness::Malformed;

    if (fingerprint_bytes(*provisional) != stored->content_fingerprint) return SkillFreshness::Divergent;
    if (stored->identity != identity || stored->input_fingerprint != input_fingerprint) return SkillFreshness::Stale;
    return SkillFreshness::Fresh;
}

}  // namespace vesk::policy
