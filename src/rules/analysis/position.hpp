#pragma once
// A source position: line and column where a construct begins, both from 1.

#include <cstdint>

#include "sql/ast.hpp"

namespace vesk::rules {

struct Position {
    std::uint64_t line = 1;
    std::uint64_t column = 1;
    friend bool operator==(const Position&, const Position&) = default;
};

inline Position position_of(sql::Pos pos) { return Position{pos.line, pos.column}; }

}  // namespace vesk::rules
