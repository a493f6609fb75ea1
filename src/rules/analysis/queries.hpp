#pragma once
// Shared views of a model's SQL that the per-model rules read: the macro references
// written in the text, every query of the statement, simple and passthrough selects,
// a summary of each top-level CTE, and the FROM relations that read a source import.
// They only read the tree or the text; nothing here copies a subtree.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sql/ast.hpp"

namespace vesk::rules {

enum class ImportIssue {
    MultipleDependencies,  // the CTE holds more than one macro reference
    AfterLogical,          // a logical CTE comes before it
    TransformationLogic,   // its query is not a passthrough select
};

// One top-level CTE.
struct CteSummary {
    std::string name;                                // as written, quotes removed
    std::optional<std::vector<std::string>> imports;  // macro references; absent for a logical CTE
    std::vector<ImportIssue> issues;                 // empty for a logical CTE
    sql::Pos position;                               // the start of the CTE name
    bool passthrough = false;                        // is_passthrough_select of its query
    const sql::Cte* cte = nullptr;                   // the CTE in the tree
};

// The lowercased text of every `__ref(...)` / `__source(...)` call in `sql`, from the
// macro name through the first ")", in text order.
std::vector<std::string> extract_macro_references(std::string_view sql);

// "__ref" or "__source" for a table-function call of that (unqualified, unquoted)
// name, else none.
std::optional<std::string_view> macro_function_name(const sql::Relation& relation);

// A select of one star counts as simple whatever stands before the star: a table
// name (t.*), a column or an expression (f(x).*, a[0].*, (x).*). Every rule that asks
// whether a select is simple or a passthrough (the CTE structure rules, the select
// star rule's exemption, the passthrough model, the source imports) reads it alike.
bool is_simple_select(const sql::Select& select);
bool is_passthrough_select(const sql::Query& query);

// The expression inside any number of parentheses.
inline const sql::Expr* strip_parentheses(const sql::Expr* expr) {
    while (const auto* nested = expr->as<sql::Nested>()) expr = nested->inner;
    return expr;
}

// The query itself, then each CTE's queries depth-first, then the queries of the
// body's set-operation branches and parenthesised bodies.
std::vector<const sql::Query*> collect_queries(const sql::Query& query);

// The summaries read each CTE's macro references off its rendering (comments gone,
// calls in the renderer's spacing). `sql`, the text the CTEs were parsed from, lets a
// CTE whose own stretch of that text holds neither "__ref" nor "__source" (in any
// case) skip the rendering: the renderer writes names and literals as written, so its
// text of such a CTE holds no reference either. Without `sql` every CTE is rendered;
// the summaries are the same either way.
std::vector<CteSummary> summarise_ctes(sql::NodeList<const sql::Cte*> ctes, std::string_view sql = {});

// The byte offset in `text` of the position `pos` (lines split at LF, columns count
// UTF-8 characters, both from 1), as the lexer gives positions; none when `pos` lies
// outside `text`.
std::optional<std::size_t> offset_of_position(std::string_view text, sql::Pos pos);

// offset_of_position for many positions of one text. Each position is walked to from
// the last one asked for, so positions asked in text order cost one walk over the
// text, however long its lines. From the first position asked behind the last one
// on, the walks (starting again from the start of the text) leave marks no more than
// about twice kMarkBytes bytes apart, and a position before the last one, or past a
// mark beyond it, is walked to from the nearest mark at or before it: asked in any
// order, a position costs at most that many bytes once the walk has passed it.
class PositionCursor {
public:
    static constexpr std::size_t kMarkBytes = 256;

    explicit PositionCursor(std::string_view text) : text_(text) {}
    std::optional<std::size_t> offset(sql::Pos pos);

private:
    // A place of the walk: the column-th character of the line starts at `byte`, or
    // after the continuation bytes that follow it.
    struct Place {
        std::uint32_t line = 1;
        std::uint32_t column = 1;
        std::size_t byte = 0;
    };
    static sql::Pos place_pos(const Place& place) { return sql::Pos{place.line, place.column}; }
    // Walks `at` toward `pos`, which does not lie before it, leaving marks; true when
    // it reached `pos`, else it stops where the text or the line of `pos` ends.
    bool walk(Place& at, sql::Pos pos);
    // Walks `at` character by character to `end`, with no line feed on the way.
    void step_to(Place& at, std::size_t end);
    void leave_mark(const Place& at);
    bool marking() const noexcept { return next_mark_ != kNoMark; }

    static constexpr std::size_t kNoMark = static_cast<std::size_t>(-1);

    std::string_view text_;
    Place at_;                  // where the last walk stopped
    std::vector<Place> marks_;  // in text order, kMarkBytes or more apart
    std::size_t next_mark_ = kNoMark;  // the byte at or past which the next mark goes
};

bool is_source_import_cte(const sql::Cte& cte);
// Lowercased names of the source import CTEs, in list order.
std::vector<std::string> collect_source_import_ctes(sql::NodeList<const sql::Cte*> ctes);

std::optional<std::string> source_relation_name(const sql::Relation& relation, const std::set<std::string>& names);

struct SourceRelations {
    std::set<std::string> names;  // bytewise order, each once
    bool single = false;          // one FROM item, no join, and it is a source relation
};
SourceRelations collect_source_relations(const sql::Select& select, const std::set<std::string>& names);

}  // namespace vesk::rules
