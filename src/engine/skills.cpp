#include "policy/lifecycle.hpp"
#include "src/engine/engine.hpp"

namespace vesk::engine {

Result<std::string> render_owned_skill(std::string_view content, std::string_view input_fingerprint) {
    auto rendered = policy::render_skill_ownership(kSkillOwner, kSkillIdentity, input_fingerprint, content);
    if (!rendered.ok()) return make_error(rendered.error().message());
    return std::move(rendered).value();
}

std::string_view skill_freshness(std::optional<std::string_view> content, std::string_view input_fingerprint) {
    return policy::skill_freshness_name(
        policy::classify_skill_freshness(content, kSkillOwner, kSkillIdentity, input_fingerprint));
}

}  // namespace vesk::engine
