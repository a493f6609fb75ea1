#include "src/rules/models/blocks.hpp"

// Placeholder: these blocks report nothing until their rules are written.
namespace vesk::rules::blocks {

Status column_types(ModelCheck&) { return {}; }
Status x001(ModelCheck&) { return {}; }
Status x002(ModelCheck&) { return {}; }

}  // namespace vesk::rules::blocks
