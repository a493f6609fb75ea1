#include "policy/src/lifecycle/_helpers/skills/ownership_marker.hpp"

#include "platform/json/reader.hpp"
#include "platform/json/value.hpp"
#include "platform/unicode/white_space.hpp"
#include "policy/canonical_json.hpp"

namespace vesk::policy {

namespace {

// The prefix and the ending; a line of exactly this length has an empty body, which
// the JSON read then refuses.
constexpr std::size_t kShortestMarkerLine = kSkillMarkerPrefix.size() + kSkillMarkerEnding.size();

bool is_marker_line(std::string_view line) noexcept { return line.starts_with(kSkillMarkerPrefix); }

// Walks the lines of `text` and calls `visit` with each marker line; stops early when
// `visit` returns false.
template <class Visit>
void for_each_marker_line(std::string_view text, Visit visit) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t feed = text.find('\n', start);
        const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (is_marker_line(line) && !visit(line)) return;
        if (feed == std::string_view::npos) return;
        start = feed + 1;
    }
}

// The schema number of a marker body: a non-negative integer of at most 32 bits,
// written without fraction or exponent. The value tree keeps such a number as UInt;
// "-0", "2.0" and "2e0" arrive as floats and are refused with everything else.
std::optional<std::uint32_t> body_schema(const json::Value& body) {
    if (!body.is_object()) return std::nullopt;
    const json::Value* schema = body.as_object().find("schema");
    if (schema == nullptr || schema->kind() != json::Value::Kind::UInt || schema->as_u64() > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<std::uint32_t>(schema->as_u64());
}

std::optional<LegacySkillMarker> read_legacy(const json::Value& body) {
    auto read = json::from_value<LegacySkillOwnership>(body);
    if (!read.ok()) return std::nullopt;
    const LegacySkillOwnership& r = read.value();
    // Plain length tests: a legacy value of blanks still counts.
    if (r.schema != kLegacySkillOwnershipSchema || r.identity.empty() || r.input_fingerprint.empty() ||
        r.content_fingerprint.empty())
        return std::nullopt;
    return LegacySkillMarker{};
}

std::optional<SkillOwnership> read_current(const json::Value& body) {
    auto read = json::from_value<SkillOwnership>(body);
    if (!read.ok()) return std::nullopt;
    SkillOwnership& r = read.value();
    if (r.schema != kSkillOwnershipSchema || unicode::is_blank(r.owner) || unicode::is_blank(r.identity) ||
        unicode::is_blank(r.input_fingerprint) || unicode::is_blank(r.content_fingerprint))
        return std::nullopt;
    return std::move(r);
}

}  // namespace

std::vector<std::string_view> find_marker_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for_each_marker_line(text, [&](std::string_view line) {
        lines.push_back(line);
        return true;
    });
    return lines;
}

std::optional<ParsedSkillMarker> parse_skill_ownership_marker(std::string_view document) {
    // Only whether there is exactly one marker line matters, so the walk stops at the
    // second.
    std::optional<std::string_view> only;
    std::size_t count = 0;
    for_each_marker_line(document, [&](std::string_view line) {
        if (++count == 1) only = line;
        return count < 2;
    });
    if (count != 1) return std::nullopt;
    const std::string_view line = *only;
    if (line.size() < kShortestMarkerLine || !line.ends_with(kSkillMarkerEnding)) return std::nullopt;

    const std::string_view body_text =
        line.substr(kSkillMarkerPrefix.size(), line.size() - kSkillMarkerPrefix.size() - kSkillMarkerEnding.size());
    auto body = json::parse_value(body_text);
    if (!body.ok()) return std::nullopt;

    const std::optional<std::uint32_t> schema = body_schema(body.value());
    if (!schema) return std::nullopt;
    switch (*schema) {
        case kLegacySkillOwnershipSchema:
            if (auto legacy = read_legacy(body.value()))
                return ParsedSkillMarker{*legacy, std::string(line)};
            return std::nullopt;
        case kSkillOwnershipSchema:
            if (auto current = read_current(body.value()))
                return ParsedSkillMarker{std::move(*current), std::string(line)};
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

PolicyResult<std::string> render_marker_line(const SkillOwnership& record) {
    PolicyResult<std::string> body = canonical_json(record);
    if (!body.ok()) return std::move(body).take_error();
    const std::string& text = body.value();
    std::string line;
    line.reserve(kSkillMarkerPrefix.size() + text.size() + kSkillMarkerEnding.size());
    line.append(kSkillMarkerPrefix);
    line.append(text);
    line.append(kSkillMarkerEnding);
    return line;
}

std::string append_marker_line(std::string_view content, std::string_view marker_line) {
    std::string out;
    out.reserve(content.size() + marker_line.size() + 2);
    out.append(content);
    if (!content.ends_with('\n')) out.push_back('\n');
    out.append(marker_line);
    out.push_back('\n');
    return out;
}

std::optional<std::string> replace_last_marker(std::string_view text, std::string_view old_line,
                                               std::string_view new_line) {
    // An empty old line would "occur" at the end of every text; no caller means that.
    if (old_line.empty()) return std::nullopt;
    const std::size_t at = text.rfind(old_line);
    if (at == std::string_view::npos) return std::nullopt;
    std::string out;
    out.reserve(text.size() - old_line.size() + new_line.size());
    out.append(text.substr(0, at));
    out.append(new_line);
    out.append(text.substr(at + old_line.size()));
    return out;
}

}  // namespace vesk::policy
