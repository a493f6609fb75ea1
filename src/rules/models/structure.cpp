#include "src/rules/models/blocks.hpp"

// Placeholder: these blocks report nothing until their rules are written.
namespace vesk::rules::blocks {

Status s001(ModelCheck&) { return {}; }
Status s002(ModelCheck&) { return {}; }
Status s101(ModelCheck&) { return {}; }
Status s201(ModelCheck&) { return {}; }
Status s202(ModelCheck&) { return {}; }
Status s301(ModelCheck&) { return {}; }
Status s302(ModelCheck&) { return {}; }
Status s401(ModelCheck&) { return {}; }

}  // namespace vesk::rules::blocks
