#pragma once
// The sql-tests family (QVRTT...): where SQL unit tests and scenarios live, how their
// files and TEST blocks are named (sql_tests.cpp). Per project.

#include "src/rules/rule.hpp"

namespace vesk::rules {
namespace checks {
void t001(ProjectCheck& check);
void t002(ProjectCheck& check);
void t003(ProjectCheck& check);
void t004(ProjectCheck& check);
void t101(ProjectCheck& check);
}  // namespace checks

inline constexpr Rule kSqlTestRules[] = {
    per_project("QVRTT001", checks::t001),
    per_project("QVRTT002", checks::t002),
    per_project("QVRTT003", checks::t003),
    per_project("QVRTT004", checks::t004),
    per_project("QVRTT101", checks::t101),
};

}  // namespace vesk::rules
