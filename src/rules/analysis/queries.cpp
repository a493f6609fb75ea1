#include "src/rules/analysis/queries.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sql/render.hpp"
#include "src/rules/analysis/text.hpp"

namespace vesk::rules {
namespace {

bool ascii_iequals(std::string_view text, std::string_view lower) noexcept {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (ascii_lower(text[i]) != lower[i]) return false;
    return true;
}

constexpr std::string_view kRef = "__ref";
constexpr std::string_view kSource = "__source";

// The first `j` in [from, end) where `text` holds "__" at j, or npos. SQL names hold
// many single underscores, so the pairs are looked for 16 bytes at a time.
std::size_t find_double_underscore(std::string_view text, std::size_t from, std::size_t end) {
    const char* s = text.data();
    const std::size_t n = text.size();
    std::size_t p = from;
#if defined(__SSE2__)
    const __m128i underscore = _mm_set1_epi8('_');
    // Each step reads the bytes p .. p + 16 and their successors, so it needs p + 17 <= n.
    while (p < end && p + 17 <= n) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p + 1));
        auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(here, underscore), _mm_cmpeq_epi8(next, underscore))));
        if (end - p < 16) mask &= (std::uint32_t{1} << (end - p)) - 1;
        if (mask != 0) return p + static_cast<std::size_t>(std::countr_zero(mask));
        p += 16;
    }
#endif
    for (; p < end && p + 1 < n; ++p)
        if (s[p] == '_' && s[p + 1] == '_') return p;
    return std::string_view::npos;
}

// Whether `text` spells `lower` at `at` in any case of A-Z.
bool iequals_at(std::string_view text, std::size_t at, std::string_view lower) noexcept {
    if (text.size() - at < lower.size()) return false;
    for (std::size_t i = 0; i < lower.size(); ++i)
        if (ascii_lower(text[at + i]) != lower[i]) return false;
    return true;
}

// The length of the macro name ("__ref" or "__source", any case) that starts at `at`,
// or 0.
std::size_t macro_name_at(std::string_view text, std::size_t at) noexcept {
    if (iequals_at(text, at, kRef)) return kRef.size();
    if (iequals_at(text, at, kSource)) return kSource.size();
    return 0;
}

const sql::TableRelation* single_from_table(const sql::Select& select) {
    if (select.from.size() != 1 || !select.from[0]->joins.empty()) return nullptr;
    return select.from[0]->relation->as<sql::TableRelation>();
}

bool is_column_reference(const sql::Expr* expr) {
    return expr != nullptr && (expr->is<sql::Identifier>() || expr->is<sql::CompoundIdentifier>());
}

}  // namespace

std::vector<std::string> extract_macro_references(std::string_view sql) {
    // Read as if the whole text were ASCII-lowercased first: only the names and the
    // calls kept are lowered. Case folding leaves "_", "(" and ")" alone, so the first
    // "__" that starts a macro name is the first name in the lowered text too.
    std::vector<std::string> references;
    const std::size_t size = sql.size();
    std::size_t pos = 0;
    while (pos < size) {
        std::size_t start = find_double_underscore(sql, pos, size);
        std::size_t name_size = 0;
        while (start != std::string_view::npos && (name_size = macro_name_at(sql, start)) == 0)
            start = find_double_underscore(sql, start + 1, size);
        if (start == std::string_view::npos) break;
        pos = start + name_size;
        // Only the name directly followed by "(" is a call: "__ref ('a')" is not.
        if (pos >= size || sql[pos] != '(') continue;
        // A call whose arguments hold a ")" is cut at the first one.
        const std::size_t close = sql.find(')', pos);
        const std::size_t end = close == std::string_view::npos ? size : close + 1;
        references.push_back(ascii_lowered(sql.substr(start, end - start)));
        if (close == std::string_view::npos) break;
        pos = end;
    }
    return references;
}

std::optional<std::string_view> macro_function_name(const sql::Relation& relation) {
    const auto* table = relation.as<sql::TableRelation>();
    if (table == nullptr || !table->has_args) return std::nullopt;
    // The rendered name equals a macro name only for one unquoted part: a qualified
    // name holds a "." and a quoted one its quotes.
    if (table->name.size() != 1 || table->name[0].quote != sql::QuoteStyle::None) return std::nullopt;
    const std::string_view name = table->name[0].value;
    if (ascii_iequals(name, kRef)) return kRef;
    if (ascii_iequals(name, kSource)) return kSource;
    return std::nullopt;
}

bool is_simple_select(const sql::Select& select) {
    if (select.projection.empty()) return false;
    if (select.where != nullptr || select.having != nullptr || select.qualify != nullptr) return false;
    if (select.group_by.kind != sql::GroupByKind::None || !select.group_by.exprs.empty()) return false;
    // A join, or a FROM item that iterates over a value of another (PartiQL's
    // c.orders o, UNPIVOT), multiplies rows.
    for (const sql::FromItem* item : select.from)
        if (!item->joins.empty() || item->relation->is<sql::PathRelation>()) return false;
    if (select.projection.size() == 1) {
        const sql::SelectItem& item = *select.projection[0];
        // A star after an expression (f(x).*, a[0].*, (x).*) is a qualified star like
        // t.*: every rule reads a select of it as it reads a select of t.*.
        if (item.item_kind == sql::SelectItemKind::Wildcard || item.item_kind == sql::SelectItemKind::QualifiedWildcard)
            return true;
    }
    for (const sql::SelectItem* item : select.projection) {
        const bool column = item->item_kind == sql::SelectItemKind::Expr ||
                            item->item_kind == sql::SelectItemKind::AliasedExpr;
        if (!column || !is_column_reference(item->expr)) return false;
    }
    return true;
}

bool is_passthrough_select(const sql::Query& query) {
    const auto* select = query.body->as<sql::Select>();
    if (select == nullptr) return false;
    const sql::TableRelation* table = single_from_table(*select);
    if (table == nullptr || !macro_function_name(*table)) return false;
    // LIMIT, OFFSET and FETCH all live in the limit clause. Pipe operators (|> WHERE,
    // |> AGGREGATE, ...) reshape the rows after the SELECT.
    if (query.with != nullptr || query.has_order_by() || query.limit != nullptr || !query.pipes.empty()) return false;
    return is_simple_select(*select);
}

std::vector<const sql::Query*> collect_queries(const sql::Query& query) {
    // Pre-order over queries with an explicit stack: a query, then its CTEs' queries in
    // order, then the queries of its body (left branch before right). Long UNION chains
    // are left-deep, so the stack grows on the heap, never the call stack.
    struct Step {
        const sql::Query* query = nullptr;      // a query to list and expand
        const sql::QueryBody* body = nullptr;  // or a body to walk
    };
    std::vector<const sql::Query*> queries;
    std::vector<Step> stack{{&query, nullptr}};
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        if (step.query != nullptr) {
            const sql::Query& current = *step.query;
            queries.push_back(&current);
            if (current.body != nullptr) stack.push_back({nullptr, current.body});
            if (current.with != nullptr) {
                const auto ctes = current.with->ctes;
                for (std::size_t i = ctes.size(); i-- > 0;)
                    if (ctes[i]->query != nullptr) stack.push_back({ctes[i]->query, nullptr});
            }
            continue;
        }
        if (const auto* set = step.body->as<sql::SetOperation>()) {
            stack.push_back({nullptr, set->right});
            stack.push_back({nullptr, set->left});
        } else if (const auto* paren = step.body->as<sql::ParenQuery>()) {
            stack.push_back({paren->query, nullptr});
        }
    }
    return queries;
}

std::optional<std::size_t> offset_of_position(std::string_view text, sql::Pos pos) {
    return PositionCursor(text).offset(pos);
}

namespace {

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool before(sql::Pos a, sql::Pos b) {
    return a.line < b.line || (a.line == b.line && a.column < b.column);
}

}  // namespace

std::optional<std::size_t> PositionCursor::offset(sql::Pos pos) {
    if (pos.line == 0 || pos.column == 0) return std::nullopt;
    const bool back = before(pos, place_pos(at_));
    if (back && !marking()) {
        // The first position behind the last one: from here on the walks leave marks,
        // from the start of the text.
        next_mark_ = kMarkBytes;
        at_ = Place{};
    } else if (back || (!marks_.empty() && before(place_pos(at_), place_pos(marks_.back())))) {
        // From the last mark at or before `pos` (the start when there is none) where
        // that lies past the last place, or where `pos` lies before it.
        const auto after = std::upper_bound(marks_.begin(), marks_.end(), pos, [](const sql::Pos& p, const Place& m) {
            return before(p, place_pos(m));
        });
        if (after != marks_.begin() && (back || before(place_pos(at_), place_pos(*(after - 1))))) at_ = *(after - 1);
        else if (back) at_ = Place{};
    }
    if (!walk(at_, pos)) return std::nullopt;
    // The lexer's column counts the bytes before the position that start a UTF-8
    // character; the position itself starts one.
    std::size_t k = at_.byte;
    while (k < text_.size() && is_continuation_byte(text_[k])) ++k;
    return k;
}

bool PositionCursor::walk(Place& at, sql::Pos pos) {
    const char* const text = text_.data();
    const std::size_t size = text_.size();
    Place here = at;  // kept apart from the cursor, so that it stays in registers
    bool reached = true;
    // The lines before the line of `pos`: the rest of a line is passed over to its line
    // feed at once, unless the walk leaves marks and the rest is kMarkBytes long or
    // longer: then it is walked character by character, so that marks stand no more
    // than about twice kMarkBytes apart wherever the walk went. The rest of the last
    // line is always walked, so that the next walk starts at the end.
    while (here.line < pos.line) {
        const void* const found = here.byte < size ? std::memchr(text + here.byte, '\n', size - here.byte) : nullptr;
        if (found == nullptr) {
            step_to(here, size);
            at = here;
            return false;
        }
        const auto newline = static_cast<std::size_t>(static_cast<const char*>(found) - text);
        if (marking() && newline - here.byte >= kMarkBytes) step_to(here, newline);
        here = Place{here.line + 1, 1, newline + 1};
        if (here.byte >= next_mark_) leave_mark(here);
    }
    // The line of `pos`, character by character.
    while (here.column < pos.column) {
        if (here.byte >= size || text[here.byte] == '\n') {
            reached = false;  // the line ends before the column
            break;
        }
        here.column += !is_continuation_byte(text[here.byte]);
        ++here.byte;
        if (here.byte >= next_mark_) leave_mark(here);
    }
    at = here;
    return reached;
}

void PositionCursor::step_to(Place& at, std::size_t end) {
    while (at.byte < end) {
        at.column += !is_continuation_byte(text_[at.byte]);
        ++at.byte;
        if (at.byte >= next_mark_) leave_mark(at);
    }
}

void PositionCursor::leave_mark(const Place& at) {
    marks_.push_back(at);
    next_mark_ = at.byte + kMarkBytes;
}

namespace {

// Whether "__ref" or "__source" (any case) starts in [begin, end) of `text`; a name
// may run on past `end`.
bool holds_macro_name(std::string_view text, std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end;) {
        const std::size_t at = find_double_underscore(text, k, end);
        if (at == std::string_view::npos) return false;
        if (macro_name_at(text, at) != 0) return true;
        k = at + 1;
    }
    return false;
}

}  // namespace

std::vector<CteSummary> summarise_ctes(sql::NodeList<const sql::Cte*> ctes, std::string_view sql) {
    std::vector<CteSummary> summaries;
    summaries.reserve(ctes.size());
    bool logical_seen = false;
    std::string rendered;
    // Each CTE's stretch of `sql` runs from its name to the next CTE's name (the last
    // one's to the end of the text): its query, written between the two, lies inside.
    // Where a stretch cannot be placed, the CTE is rendered.
    PositionCursor cursor(sql);
    std::optional<std::size_t> next_begin;
    if (!sql.empty() && !ctes.empty()) next_begin = cursor.offset(ctes[0]->name.pos);
    for (std::size_t index = 0; index < ctes.size(); ++index) {
        const sql::Cte* cte = ctes[index];
        CteSummary summary;
        summary.name = std::string(cte->name.value);
        summary.position = cte->name.pos;
        summary.cte = cte;
        summary.passthrough = is_passthrough_select(*cte->query);
        const std::optional<std::size_t> begin = next_begin;
        next_begin.reset();
        std::optional<std::size_t> end;
        if (!sql.empty()) {
            if (index + 1 < ctes.size()) {
                next_begin = cursor.offset(ctes[index + 1]->name.pos);
                end = next_begin;
            } else {
                end = sql.size();
            }
        }
        std::vector<std::string> references;
        if (!begin || !end || *end < *begin || holds_macro_name(sql, *begin, *end)) {
            // The references of the rendered query: comments are gone and calls carry
            // the renderer's spacing.
            rendered.clear();
            sql::render_to(*cte->query, rendered);
            references = extract_macro_references(rendered);
        }
        if (references.empty()) {
            logical_seen = true;
        } else {
            if (references.size() > 1) summary.issues.push_back(ImportIssue::MultipleDependencies);
            if (logical_seen) summary.issues.push_back(ImportIssue::AfterLogical);
            if (!summary.passthrough) summary.issues.push_back(ImportIssue::TransformationLogic);
            summary.imports = std::move(references);
        }
        summaries.push_back(std::move(summary));
    }
    return summaries;
}

bool is_source_import_cte(const sql::Cte& cte) {
    if (cte.query == nullptr || !is_passthrough_select(*cte.query)) return false;
    // A passthrough select has exactly one FROM relation, a macro call.
    const auto* select = cte.query->body->as<sql::Select>();
    return macro_function_name(*select->from[0]->relation) == kSource;
}

std::vector<std::string> collect_source_import_ctes(sql::NodeList<const sql::Cte*> ctes) {
    std::vector<std::string> names;
    for (const sql::Cte* cte : ctes)
        if (is_source_import_cte(*cte)) names.push_back(ascii_lowered(cte->name.value));
    return names;
}

std::optional<std::string> source_relation_name(const sql::Relation& relation, const std::set<std::string>& names) {
    const auto* table = relation.as<sql::TableRelation>();
    if (table == nullptr || table->name.empty()) return std::nullopt;
    // The lowered name is made only when it is looked up or returned.
    std::string last;
    if (table->has_args) {
        if (macro_function_name(*table) != kSource) return std::nullopt;
    } else {
        if (names.empty()) return std::nullopt;
        last = ascii_lowered(table->name.back().value);
        if (!names.contains(last)) return std::nullopt;
    }
    if (table->alias != nullptr && !table->alias->name.empty()) return ascii_lowered(table->alias->name.value);
    if (table->has_args) last = ascii_lowered(table->name.back().value);
    return last;
}

SourceRelations collect_source_relations(const sql::Select& select, const std::set<std::string>& names) {
    SourceRelations result;
    for (const sql::FromItem* item : select.from) {
        if (auto name = source_relation_name(*item->relation, names)) result.names.insert(std::move(*name));
        for (const sql::Join* join : item->joins)
            if (auto name = source_relation_name(*join->relation, names)) result.names.insert(std::move(*name));
    }
    const sql::TableRelation* single = single_from_table(select);
    result.single = single != nullptr && source_relation_name(*single, names).has_value();
    return result;
}

}  // namespace vesk::rules
