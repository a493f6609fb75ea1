#include "src/rules/models/blocks.hpp"

// Placeholder: these blocks report nothing until their rules are written.
namespace vesk::rules::blocks {

Status s000_commented_code(ModelCheck&) { return {}; }
Status s501_cte_names(ModelCheck&) { return {}; }

}  // namespace vesk::rules::blocks
