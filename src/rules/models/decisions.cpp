#include "src/rules/models/blocks.hpp"

// Placeholder: these blocks report nothing until their rules are written.
namespace vesk::rules::blocks {

Status decisions(ModelCheck&) { return {}; }

}  // namespace vesk::rules::blocks
