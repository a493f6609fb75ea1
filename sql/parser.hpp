#pragma once
// The SQL parser: a recursive-descent parser with a precedence-climbing expression
// parser over a dialect-neutral grammar (the union of the common warehouse dialects
// where they do not conflict).
//
// parse() gives a SyntaxTree or one message, "sql parser error: " followed by what
// was expected, what was found and where ("expected ')', found ',' at line 1
// column 12"). Nesting deeper than kMaxNesting levels fails with exactly
// "sql parser error: recursion limit exceeded"; flat chains (a OR b OR ..., long
// UNION ALL lists, long join lists) are not nesting and parse at any length.
//
// The tree keeps std::string_view into the parsed text: the text must outlive the
// tree.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"
#include "sql/arena.hpp"
#include "sql/ast.hpp"

namespace vesk::sql {

// Each nesting construct (a parenthesised expression, query or relation, a function
// call's argument list, a CASE, a prefix operator, a subscript, a nested type, ...)
// opens one level; the statement itself is level 0.
inline constexpr int kMaxNesting = 50;

// The kinds of tokens of two meanings. "//" is a comment (Snowflake) or DuckDB's
// integer division; "#" followed by digits a comment (BigQuery, MySQL) or DuckDB's
// positional column reference "#1"; "#>", "#>>" and "#-" a comment or Postgres's JSON
// operators. A "//" or "#" is of two meanings only where its code can stand: an
// operator after a token that may end an operand, a reference after one that cannot.
// Anywhere else, and any other "#" ("# note", "#1st", "#--"), it is a comment in
// every reading.
enum class TwoMeanings : std::uint8_t { DoubleSlash, Reference, HashOperator };
// Every kind, once: the readings of a text are made from this list.
inline constexpr TwoMeanings kTwoMeaningKinds[] = {TwoMeanings::DoubleSlash, TwoMeanings::Reference,
                                                   TwoMeanings::HashOperator};
inline constexpr int kTwoMeaningKindCount = static_cast<int>(std::size(kTwoMeaningKinds));
// A kind's place in the list is its bit in a Reading.
constexpr bool kinds_in_bit_order() noexcept {
    for (int k = 0; k < kTwoMeaningKindCount; ++k)
        if (static_cast<int>(kTwoMeaningKinds[k]) != k) return false;
    return true;
}
static_assert(kinds_in_bit_order());

// A reading of a text: the meaning every token of two meanings of one kind takes in
// it, a comment or code.
struct Reading {
    std::uint8_t code = 0;  // bit k: the tokens of kind k are code

    static constexpr Reading all_code() noexcept { return Reading{(1 << kTwoMeaningKindCount) - 1}; }
    static constexpr Reading only(TwoMeanings kind) noexcept {
        return Reading{static_cast<std::uint8_t>(1 << static_cast<int>(kind))};
    }
    constexpr bool is_code(TwoMeanings kind) const noexcept { return (code >> static_cast<int>(kind)) & 1; }
};

struct ReadingAttempt;

// The statements of one parsed text, and the arena that owns their nodes.
class SyntaxTree {
public:
    SyntaxTree() = default;
    SyntaxTree(SyntaxTree&&) noexcept = default;
    SyntaxTree& operator=(SyntaxTree&&) noexcept = default;

    // The statements in text order; empty for a text of only whitespace, comments
    // and semicolons.
    NodeList<const Statement*> statements() const noexcept { return statements_; }
    std::string_view source() const noexcept { return source_; }
    // The reading of the text's "//" and "#" the tree was built in.
    Reading reading() const noexcept { return reading_; }

private:
    friend struct ReadingAttempt;  // parse() builds the tree of each reading in one
    Arena arena_;
    NodeList<const Statement*> statements_;
    std::string_view source_;
    Reading reading_;
};

// Parses every statement of `sql` (statements are separated by ";").
Result<SyntaxTree> parse(std::string_view sql);
inline Result<SyntaxTree> parse(const char* sql) { return parse(std::string_view(sql)); }
// The tree keeps views into the text, so a temporary string would die under it:
// `parse(load_text())` must not compile. Keep the text in a variable first.
Result<SyntaxTree> parse(std::string&& sql) = delete;
Result<SyntaxTree> parse(const std::string&& sql) = delete;

}  // namespace vesk::sql
