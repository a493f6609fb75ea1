#pragma once
// The cores behind the Python module's six functions. Each takes texts and gives its
// answer text or one message text; none throws for bad input.
//
//   evaluate_json(request_json)          evaluate_request            (evaluate.hpp)
//   load_config_json(project_dir)        config::load_project_config (src/config)
//   catalogue_json()                     catalogue_json              (catalogue.hpp)
//   selected_codes_json(request_json)    selected_codes_for_request  (selection.hpp)
//   render_owned_skill(content, fp)      render_owned_skill          (below)
//   skill_freshness(content, fp)         skill_freshness             (below)

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"
#include "src/config/loader.hpp"
#include "src/engine/catalogue.hpp"
#include "src/engine/evaluate.hpp"
#include "src/engine/selection.hpp"

namespace vesk::engine {

// The owner and identity every skill document of this tool carries in its marker.
inline constexpr std::string_view kSkillOwner = "velmoric";
inline constexpr std::string_view kSkillIdentity = "velmoric-vesk";

// The document with its ownership marker, or the policy library's message unchanged.
Result<std::string> render_owned_skill(std::string_view content, std::string_view input_fingerprint);

// The document's state as a lower-case name; no content means "missing". Never fails.
std::string_view skill_freshness(std::optional<std::string_view> content, std::string_view input_fingerprint);

}  // namespace vesk::engine
