#include "src/rules/models/blocks.hpp"

// Placeholder: these blocks report nothing until their rules are written.
namespace vesk::rules::blocks {

Status h101(ModelCheck&) { return {}; }
Status h201(ModelCheck&) { return {}; }
Status x201(ModelCheck&) { return {}; }

}  // namespace vesk::rules::blocks
