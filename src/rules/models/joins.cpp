#include "src/rules/models/blocks.hpp"

// Placeholder: these blocks report nothing until their rules are written.
namespace vesk::rules::blocks {

Status joins(ModelCheck&) { return {}; }

}  // namespace vesk::rules::blocks
