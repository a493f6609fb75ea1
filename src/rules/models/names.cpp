#include "src/rules/models/blocks.hpp"

// Placeholder: these blocks report nothing until their rules are written.
namespace vesk::rules::blocks {

Status l001(ModelCheck&) { return {}; }
Status l101(ModelCheck&) { return {}; }
Status r001(ModelCheck&) { return {}; }
Status r002(ModelCheck&) { return {}; }
Status r201(ModelCheck&) { return {}; }
Status r301(ModelCheck&) { return {}; }
Status r401(ModelCheck&) { return {}; }

}  // namespace vesk::rules::blocks
