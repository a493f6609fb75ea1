#pragma once
// The per-model rule blocks. The driver (src/rules/model_rules.cpp) runs them in one
// fixed order, each only when one of its codes is selected; a block that emits several
// codes looks each up itself (ModelCheck::rule) and stays silent for an unselected one.
// A block appends its faults to check.faults; only QVRTS201 can fail.

#include "platform/base/result.hpp"
#include "src/rules/_helpers/evaluation/model_check.hpp"

namespace vesk::rules::blocks {

// Comments and CTE names (comments.cpp).
Status s000_commented_code(ModelCheck& check);
Status s501_cte_names(ModelCheck& check);

// CTE structure (structure.cpp).
Status s001(ModelCheck& check);
Status s002(ModelCheck& check);
Status s101(ModelCheck& check);
Status s201(ModelCheck& check);
Status s202(ModelCheck& check);
Status s301(ModelCheck& check);
Status s302(ModelCheck& check);
Status s401(ModelCheck& check);

// Model name and layer (names.cpp).
Status l001(ModelCheck& check);
Status l101(ModelCheck& check);
Status r001(ModelCheck& check);
Status r002(ModelCheck& check);
Status r201(ModelCheck& check);
Status r301(ModelCheck& check);
Status r401(ModelCheck& check);

// Joins: QVRTJ001, QVRTJ101, QVRTJ002 (joins.cpp).
Status joins(ModelCheck& check);

// Column types: QVRTN001, QVRTN002, QVRTN003 (columns.cpp).
Status column_types(ModelCheck& check);

// Decisions: QVRTH001, QVRTH002 (decisions.cpp).
Status decisions(ModelCheck& check);

// Minimum coverage (columns.cpp); not run for passthrough models.
Status x001(ModelCheck& check);
Status x002(ModelCheck& check);

// Project-wide, with the first model only (project_wide.cpp).
Status h101(ModelCheck& check);
Status h201(ModelCheck& check);
Status x201(ModelCheck& check);

}  // namespace vesk::rules::blocks
