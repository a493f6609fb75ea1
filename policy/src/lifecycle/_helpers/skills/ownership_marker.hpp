#pragma once
// The ownership marker of a generated skill document: one line at the document's end,
//
//     <!-- harvo-policy-skill-owner: {canonical JSON of the record} -->
//
// that names the owning tool, the generator's identity, the fingerprint of the
// generator's inputs and the fingerprint of the document itself. This file holds the
// records inside the marker and the operations on marker lines; rendering a whole
// document and judging its freshness build on them (rendering.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/json/record.hpp"
#include "policy/errors.hpp"

namespace vesk::policy {

inline constexpr std::string_view kSkillMarkerPrefix = "<!-- harvo-policy-skill-owner: ";  // 31 bytes
inline constexpr std::string_view kSkillMarkerEnding = " -->";                            // 4 bytes

inline constexpr std::uint32_t kSkillOwnershipSchema = 2;
inline constexpr std::uint32_t kLegacySkillOwnershipSchema = 1;

// The current record, schema 2. Every key is required and no other key is accepted.
struct SkillOwnership {
    std::uint32_t schema = kSkillOwnershipSchema;
    std::string owner;                // the tool that owns the document
    std::string identity;             // the generator's identity
    std::string input_fingerprint;    // the caller's fingerprint of the generator inputs, unchanged
    std::string content_fingerprint;  // of the provisional document; empty in the provisional marker

    friend bool operator==(const SkillOwnership&, const SkillOwnership&) = default;
};

constexpr auto json_record(json::Tag<SkillOwnership>) {
    using json::field;
    return json::record<SkillOwnership>("SkillOwnership",
                                        field("schema", &SkillOwnership::schema, json::required),
                                        field("owner", &SkillOwnership::owner, json::required),
                                        field("identity", &SkillOwnership::identity, json::required),
                                        field("input_fingerprint", &SkillOwnership::input_fingerprint, json::required),
                                        field("content_fingerprint", &SkillOwnership::content_fingerprint,
                                              json::required));
}

// The older record, schema 1, which names no owner.
struct LegacySkillOwnership {
    std::uint32_t schema = kLegacySkillOwnershipSchema;
    std::string identity;
    std::string input_fingerprint;
    std::string content_fingerprint;
};

constexpr auto json_record(json::Tag<LegacySkillOwnership>) {
    using json::field;
    return json::record<LegacySkillOwnership>(
        "LegacySkillOwnership", field("schema", &LegacySkillOwnership::schema, json::required),
        field("identity", &LegacySkillOwnership::identity, json::required),
        field("input_fingerprint", &LegacySkillOwnership::input_fingerprint, json::required),
        field("content_fingerprint", &LegacySkillOwnership::content_fingerprint, json::required));
}

// A legacy marker that read well. Nothing of it is kept: its only use is to say that
// the document is not owned in the current sense.
struct LegacySkillMarker {
    friend bool operator==(const LegacySkillMarker&, const LegacySkillMarker&) = default;
};

struct ParsedSkillMarker {
    std::variant<SkillOwnership, LegacySkillMarker> record;
    // The marker line as find_marker_lines gives it: no line feed, and without the one
    // carriage return that ended it, if any.
    std::string line;
};

// The marker lines of `text`, in text order, as views into it. The text is cut at
// every line feed (the piece after the last one is a line too); one carriage return
// is removed from the end of each line; a marker line starts with the 31-byte prefix
// at its first byte (bytewise, case-sensitive).
std::vector<std::string_view> find_marker_lines(std::string_view text);

// The document's one marker, or none: no marker line, two or more (even well-formed
// ones), a line without the ending or a body, a body that is not one JSON object
// (a repeated key keeps its last value; at most 127 nested levels), a `schema` that
// is not an integer from 0 to 4294967295 written without fraction or exponent, an
// unknown schema, or a record that fails its read or its checks. Never fails.
std::optional<ParsedSkillMarker> parse_skill_ownership_marker(std::string_view document);

// The prefix, the canonical JSON of the record's five keys (`content_fingerprint`
// first, `schema` last as an integer) and the ending. Line breaks inside values are
// escaped by the JSON writer, so the result is always one line.
PolicyResult<std::string> render_marker_line(const SkillOwnership& record);

// The content, one line feed unless it already ends with one (empty content gets one),
// the marker line and one line feed.
std::string append_marker_line(std::string_view content, std::string_view marker_line);

// The text with the last occurrence of `old_line` (as bytes, anywhere, not only at a
// line start) replaced by `new_line`; none when `old_line` does not occur or is empty.
std::optional<std::string> replace_last_marker(std::string_view text, std::string_view old_line,
                                               std::string_view new_line);

}  // namespace vesk::policy
