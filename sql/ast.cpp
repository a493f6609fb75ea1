/*
 * Maps the syntax tree's enumerations to text: node kind names for the tree dump, and the keywords
 * or symbols that pipe, join, unary and binary operators render as. Two predicates sort join
 * operators, one for DuckDB's ASOF family and one for whether ON, USING or NATURAL may follow.
 * Each text function switches over every enumerator without a default, so the return after its
 * switch is reached only by a value outside the enumeration.
 */
#include "sql/ast.hpp"

namespace vesk::sql {

// Most names are the enumerator's own, but PipeOperator gives "Pipe" and the relation kinds drop
// their Relation suffix (TableRelation gives "Table", PivotRelation "Pivot"), except
// FunctionRelation, ValuesRelation, PathRelation and ArrayJoinRelation. Changing a name changes
// every tree dump that writes it.
std::string_view node_kind_name(NodeKind kind) noexcept {
    switch (kind) {
        case NodeKind::Statement: return "Statement";
        case NodeKind::Query: return "Query";
        case NodeKind::Cte: return "Cte";
        case NodeKind::Select: return "Select";
        case NodeKind::ParenQuery: return "ParenQuery";
        case NodeKind::SetOperation: return "SetOperation";
        case NodeKind::Values: return "Values";
        case NodeKind::PivotStatement: return "PivotStatement";
        case NodeKind::UnpivotStatement: return "UnpivotStatement";
        case NodeKind::SelectItem: return "SelectItem";
        case NodeKind::FromItem: return "FromItem";
        case NodeKind::Join: return "Join";
        case NodeKind::OrderByItem: return "OrderByItem";
        case NodeKind::NamedWindow: return "NamedWindow";
        case NodeKind::WindowSpec: return "WindowSpec";
        case NodeKind::LateralView: return "LateralView";
        case NodeKind::PipeOperator: return "Pipe";
        case NodeKind::TableRelation: return "Table";
        case NodeKind::DerivedRelation: return "Derived";
        case NodeKind::NestedJoinRelation: return "NestedJoin";
        case NodeKind::UnnestRelation: return "Unnest";
        case NodeKind::FunctionRelation: return "FunctionRelation";
        case NodeKind::ValuesRelation: return "ValuesRelation";
        case NodeKind::PivotRelation: return "Pivot";
        case NodeKind::UnpivotRelation: return "Unpivot";
        case NodeKind::MatchRecognizeRelation: return "MatchRecognize";
        case NodeKind::PathRelation: return "PathRelation";
        case NodeKind::ArrayJoinRelation: return "ArrayJoinRelation";
        case NodeKind::Identifier: return "Identifier";
        case NodeKind::CompoundIdentifier: return "CompoundIdentifier";
        case NodeKind::Nested: return "Nested";
        case NodeKind::Literal: return "Literal";
        case NodeKind::PositionalColumn: return "PositionalColumn";
        case NodeKind::Unary: return "Unary";
        case NodeKind::Binary: return "Binary";
        case NodeKind::Case: return "Case";
        case NodeKind::IsCheck: return "IsCheck";
        case NodeKind::IsDistinctFrom: return "IsDistinctFrom";
        case NodeKind::InList: return "InList";
        case NodeKind::InSubquery: return "InSubquery";
        case NodeKind::InUnnest: return "InUnnest";
        case NodeKind::InValue: return "InValue";
        case NodeKind::Between: return "Between";
        case NodeKind::Like: return "Like";
        case NodeKind::Exists: return "Exists";
        case NodeKind::Subquery: return "Subquery";
        case NodeKind::Function: return "Function";
        case NodeKind::Cast: return "Cast";
        case NodeKind::Tuple: return "Tuple";
        case NodeKind::Wildcard: return "Wildcard";
        case NodeKind::QualifiedWildcard: return "QualifiedWildcard";
        case NodeKind::NamedArgument: return "NamedArgument";
        case NodeKind::Interval: return "Interval";
        case NodeKind::TypedString: return "TypedString";
        case NodeKind::Extract: return "Extract";
        case NodeKind::Substring: return "Substring";
        case NodeKind::Position: return "Position";
        case NodeKind::Trim: return "Trim";
        case NodeKind::AtTimeZone: return "AtTimeZone";
        case NodeKind::Collate: return "Collate";
        case NodeKind::Array: return "Array";
        case NodeKind::Subscript: return "Subscript";
        case NodeKind::FieldAccess: return "FieldAccess";
        case NodeKind::Struct: return "Struct";
        case NodeKind::Map: return "Map";
        case NodeKind::Lambda: return "Lambda";
        case NodeKind::JsonPath: return "JsonPath";
        case NodeKind::Quantified: return "Quantified";
        case NodeKind::GroupingSets: return "GroupingSets";
        case NodeKind::Rollup: return "Rollup";
        case NodeKind::Cube: return "Cube";
        case NodeKind::ListComprehension: return "ListComprehension";
        case NodeKind::ObjectReference: return "ObjectReference";
        case NodeKind::InlineFunction: return "InlineFunction";
        case NodeKind::JsonKeyValue: return "JsonKeyValue";
        case NodeKind::DatePart: return "DatePart";
        case NodeKind::CustomOperator: return "CustomOperator";
    }
    // Reached only by a value cast from a number outside NodeKind; "?" marks it in a dump instead
    // of an empty name.
    return "?";
}

// ORDER BY is the one two-word label besides SET OPERATION, which names the kind rather than a
// keyword; the union or other operator is kept in the PipeOperator's set_op field.
std::string_view pipe_op_text(PipeOp op) noexcept {
    switch (op) {
        case PipeOp::Select: return "SELECT";
        case PipeOp::Extend: return "EXTEND";
        case PipeOp::Set: return "SET";
        case PipeOp::Drop: return "DROP";
        case PipeOp::Rename: return "RENAME";
        case PipeOp::As: return "AS";
        case PipeOp::Where: return "WHERE";
        case PipeOp::Limit: return "LIMIT";
        case PipeOp::Aggregate: return "AGGREGATE";
        case PipeOp::OrderBy: return "ORDER BY";
        case PipeOp::SetOperation: return "SET OPERATION";
        case PipeOp::Join: return "JOIN";
        case PipeOp::Call: return "CALL";
        case PipeOp::Window: return "WINDOW";
        case PipeOp::TableSample: return "TABLESAMPLE";
        case PipeOp::Pivot: return "PIVOT";
        case PipeOp::Unpivot: return "UNPIVOT";
        case PipeOp::MatchRecognize: return "MATCH_RECOGNIZE";
        case PipeOp::Distinct: return "DISTINCT";
    }
    // Empty for an out-of-range value, so a caller writing the text emits nothing rather than a
    // wrong keyword.
    return "";
}

// Each enumerator keeps the words as written, so Left and LeftOuter render differently and a LEFT
// JOIN never gains an OUTER it did not have.
std::string_view join_operator_text(JoinOperator op) noexcept {
    switch (op) {
        case JoinOperator::Join: return "JOIN";
        case JoinOperator::Inner: return "INNER JOIN";
        case JoinOperator::Left: return "LEFT JOIN";
        case JoinOperator::LeftOuter: return "LEFT OUTER JOIN";
        case JoinOperator::Right: return "RIGHT JOIN";
        case JoinOperator::RightOuter: return "RIGHT OUTER JOIN";
        case JoinOperator::Full: return "FULL JOIN";
        case JoinOperator::FullOuter: return "FULL OUTER JOIN";
        case JoinOperator::Cross: return "CROSS JOIN";
        case JoinOperator::CrossApply: return "CROSS APPLY";
        case JoinOperator::OuterApply: return "OUTER APPLY";
        case JoinOperator::Semi: return "SEMI JOIN";
        case JoinOperator::LeftSemi: return "LEFT SEMI JOIN";
        case JoinOperator::RightSemi: return "RIGHT SEMI JOIN";
        case JoinOperator::Anti: return "ANTI JOIN";
        case JoinOperator::LeftAnti: return "LEFT ANTI JOIN";
        case JoinOperator::RightAnti: return "RIGHT ANTI JOIN";
        case JoinOperator::StraightJoin: return "STRAIGHT_JOIN";
        case JoinOperator::AsOf: return "ASOF JOIN";
        case JoinOperator::AsOfLeft: return "ASOF LEFT JOIN";
        case JoinOperator::Positional: return "POSITIONAL JOIN";
        case JoinOperator::AsOfRight: return "ASOF RIGHT JOIN";
        case JoinOperator::AsOfFull: return "ASOF FULL JOIN";
        case JoinOperator::AsOfSemi: return "ASOF SEMI JOIN";
        case JoinOperator::AsOfAnti: return "ASOF ANTI JOIN";
        case JoinOperator::AsOfLeftOuter: return "ASOF LEFT OUTER JOIN";
        case JoinOperator::AsOfRightOuter: return "ASOF RIGHT OUTER JOIN";
        case JoinOperator::AsOfFullOuter: return "ASOF FULL OUTER JOIN";
        case JoinOperator::ArrayJoin: return "ARRAY JOIN";
        case JoinOperator::LeftArrayJoin: return "LEFT ARRAY JOIN";
    }
    // Unlike the other text functions, an out-of-range value falls back to plain "JOIN" rather
    // than an empty string.
    return "JOIN";
}

// Nine operators, the ASOF JOIN forms, each listed by name: Positional lies between AsOfLeft and
// AsOfRight in the enumeration, so a range test on the values would take it in.
bool is_asof_join(JoinOperator op) noexcept {
    switch (op) {
        case JoinOperator::AsOf:
        case JoinOperator::AsOfLeft:
        case JoinOperator::AsOfRight:
        case JoinOperator::AsOfFull:
        case JoinOperator::AsOfSemi:
        case JoinOperator::AsOfAnti:
        case JoinOperator::AsOfLeftOuter:
        case JoinOperator::AsOfRightOuter:
        case JoinOperator::AsOfFullOuter:
            return true;
        // Every other operator, Positional and both array joins included, gives false.
        default:
            return false;
    }
}

// Six operators take no ON, USING or NATURAL: CROSS JOIN, both APPLY forms, POSITIONAL JOIN and
// both ARRAY JOINs; semi, anti, STRAIGHT_JOIN and every ASOF form take one.
bool join_takes_constraint(JoinOperator op) noexcept {
    switch (op) {
        case JoinOperator::Cross:
        case JoinOperator::CrossApply:
        case JoinOperator::OuterApply:
        case JoinOperator::Positional:
        case JoinOperator::ArrayJoin:
        case JoinOperator::LeftArrayJoin:
            return false;
        // The default makes any operator not listed take a constraint, an enumerator added later
        // included.
        default:
            return true;
    }
}

// Only the operator's text; whether it goes before or after the operand comes from is_postfix,
// which picks Factorial ("!") and OuterJoin ("(+)").
std::string_view unary_op_text(UnaryOp op) noexcept {
    switch (op) {
        case UnaryOp::Minus: return "-";
        case UnaryOp::Plus: return "+";
        case UnaryOp::Not: return "NOT";
        case UnaryOp::BitNot: return "~";
        case UnaryOp::Prior: return "PRIOR";
        case UnaryOp::ConnectByRoot: return "CONNECT_BY_ROOT";
        // The same "*" as BinaryOp::Multiply; Unpack is the prefix star of DuckDB's *COLUMNS(...),
        // so the node kind, not the text, tells them apart.
        case UnaryOp::Unpack: return "*";
        case UnaryOp::Abs: return "@";
        case UnaryOp::Factorial: return "!";
        case UnaryOp::Variadic: return "VARIADIC";
        case UnaryOp::OuterJoin: return "(+)";
    }
    // Empty for an out-of-range value, as in pipe_op_text.
    return "";
}

std::string_view binary_op_text(BinaryOp op) noexcept {
    switch (op) {
        case BinaryOp::Eq: return "=";
        // NotEq stands for both <> and != in the source, so a != always renders as <>; the
        // spelling written is not kept.
        case BinaryOp::NotEq: return "<>";
        case BinaryOp::Lt: return "<";
        case BinaryOp::Gt: return ">";
        case BinaryOp::LtEq: return "<=";
        case BinaryOp::GtEq: return ">=";
        case BinaryOp::Spaceship: return "<=>";
        case BinaryOp::And: return "AND";
        case BinaryOp::Or: return "OR";
        case BinaryOp::Xor: return "XOR";
        case BinaryOp::Plus: return "+";
        case BinaryOp::Minus: return "-";
        case BinaryOp::Multiply: return "*";
        case BinaryOp::Divide: return "/";
        case BinaryOp::Modulo: return "%";
        // Integer division renders as the word DIV; the double slash has its own DoubleSlash
        // operator.
        case BinaryOp::IntegerDivide: return "DIV";
        case BinaryOp::Concat: return "||";
        case BinaryOp::BitAnd: return "&";
        case BinaryOp::BitOr: return "|";
        case BinaryOp::Caret: return "^";
        case BinaryOp::Hash: return "#";
        case BinaryOp::ShiftLeft: return "<<";
        case BinaryOp::ShiftRight: return ">>";
        case BinaryOp::Arrow: return "->";
        case BinaryOp::LongArrow: return "->>";
        case BinaryOp::HashArrow: return "#>";
        case BinaryOp::HashLongArrow: return "#>>";
        case BinaryOp::AtArrow: return "@>";
        case BinaryOp::ArrowAt: return "<@";
        case BinaryOp::Question: return "?";
        case BinaryOp::QuestionPipe: return "?|";
        case BinaryOp::QuestionAnd: return "?&";
        case BinaryOp::HashMinus: return "#-";
        case BinaryOp::AtAt: return "@@";
        case BinaryOp::AtQuestion: return "@?";
        case BinaryOp::Overlap: return "&&";
        // The same "~" that unary_op_text gives BitNot; a Binary node with two operands is what
        // makes it a regex match.
        case BinaryOp::RegexMatch: return "~";
        case BinaryOp::RegexIMatch: return "~*";
        case BinaryOp::RegexNotMatch: return "!~";
        case BinaryOp::RegexNotIMatch: return "!~*";
        case BinaryOp::LikeMatch: return "~~";
        case BinaryOp::ILikeMatch: return "~~*";
        case BinaryOp::NotLikeMatch: return "!~~";
        case BinaryOp::NotILikeMatch: return "!~~*";
        case BinaryOp::DoubleSlash: return "//";
        // DuckDB's power operator; Caret keeps its own "^".
        case BinaryOp::DoubleStar: return "**";
        // The only binary operator besides AND, OR, XOR and DIV written as a word.
        case BinaryOp::Overlaps: return "OVERLAPS";
    }
    // Empty for an out-of-range value, as in pipe_op_text and unary_op_text.
    return "";
}

}  // namespace vesk::sql
