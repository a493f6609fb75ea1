// parse(): the readings of a text's tokens of two meanings ("//" and "#", see
// TwoMeanings in parser.hpp), each parsed, judged and compared with the others as it
// comes, and the decision between them.

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "sql/dump.hpp"
#include "sql/parser_internal.hpp"
#include "sql/readings_internal.hpp"

namespace vesk::sql {
namespace {

constexpr const char* kPrefix = "sql parser error: ";
constexpr int kReadingCount = 1 << kTwoMeaningKindCount;

// Every reading of the kinds of two meanings, by how many kinds it reads as code,
// fewest first: all comments first.
constexpr std::array<Reading, kReadingCount> readings_fewest_code_first() {
    std::array<Reading, kReadingCount> order{};
    std::size_t n = 0;
    for (int kinds = 0; kinds <= kTwoMeaningKindCount; ++kinds)
        for (int code = 0; code < kReadingCount; ++code)
            if (std::popcount(static_cast<unsigned>(code)) == kinds) order[n++] = Reading{static_cast<std::uint8_t>(code)};
    return order;
}

constexpr std::array<Reading, kReadingCount> kReadingOrder = readings_fewest_code_first();

// The order holds each reading of the kinds once, all comments first, and every
// reading after those that read fewer kinds as code: a reading is skipped by what
// the readings with one kind fewer met (see repeated_reading).
constexpr bool each_reading_once_fewest_code_first(const std::array<Reading, kReadingCount>& order) {
    std::array<bool, kReadingCount> seen{};
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i].code >= kReadingCount || seen[order[i].code]) return false;
        seen[order[i].code] = true;
        if (i > 0 && std::popcount(static_cast<unsigned>(order[i].code)) <
                         std::popcount(static_cast<unsigned>(order[i - 1].code)))
            return false;
    }
    return order[0].code == 0;
}
static_assert(each_reading_once_fewest_code_first(kReadingOrder));

// The reading that `reading` tokenizes exactly like, tried before it, or nothing: a
// reading that reads a kind as code gives the same tokens as the reading without it
// when that reading met no token of the kind. `met[r]` holds the kinds reading r met.
std::optional<Reading> repeated_reading(Reading reading, const std::array<std::uint8_t, kReadingCount>& met) {
    for (int k = 0; k < kTwoMeaningKindCount; ++k) {
        const auto bit = static_cast<std::uint8_t>(1 << k);
        if ((reading.code & bit) && !(met[reading.code & ~bit] & bit))
            return Reading{static_cast<std::uint8_t>(reading.code & ~bit)};
    }
    return std::nullopt;
}

std::string ambiguity(std::string_view text, const Tokens::Met& token, TwoMeanings kind) {
    const std::uint32_t offset = token.offset;
    const Pos p = token.pos;
    std::string what;
    std::string_view hint;
    switch (kind) {
        case TwoMeanings::DoubleSlash:
            what = "'//' (a comment, or an integer division)";
            hint = "write the division in parentheses, (a // b), or begin the comment with '--'";
            break;
        case TwoMeanings::Reference:
            what = "'#' (a comment, or a positional column reference)";
            hint = "write the reference in parentheses, (#1), or begin the comment with '--'";
            break;
        case TwoMeanings::HashOperator:
            what = "'" + std::string(text.substr(offset, text.compare(offset, 3, "#>>") == 0 ? 3 : 2)) +
                   "' (a comment, or a JSON operator)";
            hint = "write the operator and its operands in parentheses, (j #> p), or begin the comment with '--'";
            break;
    }
    return std::string(kPrefix) + "ambiguous " + what + " at line " + std::to_string(p.line) + " column " +
           std::to_string(p.column) + ": " + std::string(hint);
}

bool same_token(const Token& a, const Token& b) {
    return a.offset == b.offset && a.length == b.length && a.kind == b.kind && a.sub == b.sub &&
           a.flags == b.flags && a.kw == b.kw;
}

// Whether statement `i` of two readings stands on the same tokens: from its first
// token to the next statement's first and the parser's lookahead beyond it, or to
// the end of the text. The parser reads a statement from its own tokens alone (each
// statement begins afresh; a look ahead goes at most Tokens::kLookahead tokens, and a
// scan for a closing bracket stops inside a statement that parses), so the readings
// then give the same statement.
bool same_statement_tokens(const ReadingAttempt& a, const ReadingAttempt& b, std::size_t i) {
    const std::vector<Token>& ta = a.tokens.tokens;
    const std::vector<Token>& tb = b.tokens.tokens;
    const bool last = i + 1 == a.starts.size();
    std::size_t ka = a.starts[i];
    std::size_t kb = b.starts[i];
    const std::size_t end_a = last ? ta.size() : std::min(ta.size(), a.starts[i + 1] + Tokens::kLookahead);
    const std::size_t end_b = last ? tb.size() : std::min(tb.size(), b.starts[i + 1] + Tokens::kLookahead);
    for (; ka < end_a && kb < end_b; ++ka, ++kb) {
        if (!same_token(ta[ka], tb[kb])) return false;
        if (ta[ka].kind == Tok::End) return true;
    }
    return end_a - a.starts[i] == end_b - b.starts[i];
}

// Whether two readings that parsed give the same tree: statement by statement, the
// same tokens, or else the same dump.
bool same_trees(const ReadingAttempt& a, const ReadingAttempt& b) {
    NodeList<const Statement*> left = a.tree.statements();
    NodeList<const Statement*> right = b.tree.statements();
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i)
        if (!same_statement_tokens(a, b, i) && !same_dump(*left[i], *right[i])) return false;
    return true;
}

// The decision between the readings, taking them one at a time (see parse). Of the
// readings that give a tree it keeps one, the first that counts, and compares every
// other that counts with it; a reading that does not count is dropped at once.
class Decision {
public:
    explicit Decision(std::string_view sql) : sql_(sql) {}

    void add(ReadingAttempt&& attempt) {
        note_first_tokens(attempt.tokens);
        if (!attempt.parsed) {
            // The reading that read furthest, the one with fewer code kinds on a tie.
            if (!failed_ || attempt.offset > furthest_offset_) {
                failed_ = true;
                furthest_offset_ = attempt.offset;
                furthest_error_ = std::move(attempt.error);
            }
            return;
        }
        // The readings set aside count only while no other gives a tree.
        if (!kept_ || (kept_->set_aside && !attempt.set_aside)) {
            kept_.emplace(std::move(attempt));
            differing_ = 0;
            return;
        }
        if (attempt.set_aside && !kept_->set_aside) return;
        if (!same_trees(*kept_, attempt))
            differing_ |= static_cast<std::uint8_t>(kept_->reading.code ^ attempt.reading.code);
    }

    Result<SyntaxTree> result() {
        if (!kept_) return make_error(std::string(kPrefix) + furthest_error_);
        if (differing_ == 0) return std::move(kept_->tree);
        // Ambiguous: at the first token of a kind whose meaning changes the tree.
        int kind = std::countr_zero(differing_);
        for (int k = kind + 1; k < kTwoMeaningKindCount; ++k)
            if (((differing_ >> k) & 1) && first_[k] && (!first_[kind] || first_[k]->offset < first_[kind]->offset))
                kind = k;
        const Tokens::Met at = first_[kind].value_or(Tokens::Met{0, Pos{1, 1}, 0});
        return make_error(ambiguity(sql_, at, static_cast<TwoMeanings>(kind)));
    }

private:
    void note_first_tokens(const Tokens& tokens) {
        for (int k = 0; k < kTwoMeaningKindCount; ++k) {
            if (tokens.two_meanings[k].empty()) continue;
            const Tokens::Met& met = tokens.two_meanings[k].front();
            if (!first_[k] || met.offset < first_[k]->offset) first_[k] = met;
        }
    }

    std::string_view sql_;
    std::optional<ReadingAttempt> kept_;
    std::uint8_t differing_ = 0;  // the kinds read one way by the kept tree and another by a different tree
    bool failed_ = false;
    std::uint32_t furthest_offset_ = 0;
    std::string furthest_error_;
    std::optional<Tokens::Met> first_[kTwoMeaningKindCount];  // each kind's first token, over every reading
};

}  // namespace

void ReadingAttempt::parse(std::string_view sql, bool note_starts) {
    Parser parser(sql, tokens, tree.arena_);
    try {
        tree.statements_ = parser.parse_statements(note_starts ? &starts : nullptr);
        tree.source_ = sql;
        tree.reading_ = reading;
        parsed = true;
    } catch (const ParseFailure& failure) {
        error = failure.message;
        offset = failure.offset;
    }
}

// A text without tokens of two meanings is read once. Otherwise each reading in which
// every token of one kind takes the same meaning ("//" all comments or all divisions,
// "#1" all comments or all references, "#>", "#>>" and "#-" all comments or all
// operators; at most eight readings) is parsed in turn, and:
// - the readings that give a tree count, except those set aside as not SQL a person
//   writes (see set_aside), which count only while no other gives a tree;
// - when all that count give the same tree, that tree; otherwise the text is
//   ambiguous, at the first token of a kind whose meaning changes the tree;
// - when none gives a tree, the error of the reading that read furthest (the one with
//   fewer code kinds on a tie), since the other readings fail before it.
// A reading that stops at an ambiguity of its own gives no tree. The unit is the
// whole text rather than each statement: where a ";" stands in a "//" line, the
// statements themselves differ between the readings.
Result<SyntaxTree> parse(std::string_view sql) {
    if (sql.size() >= std::numeric_limits<std::uint32_t>::max())
        return make_error(std::string(kPrefix) + "input too large");
    try {
        ReadingAttempt all_comments;
        all_comments.tokens = tokenize(sql);
        if (!all_comments.tokens.any_two_meanings()) {
            // The common text: one reading, and no room made for others.
            all_comments.parse(sql, false);
            if (!all_comments.parsed) return make_error(std::string(kPrefix) + all_comments.error);
            return std::move(all_comments.tree);
        }
        Decision decision(sql);
        std::array<std::uint8_t, kReadingCount> met{};
        for (Reading reading : kReadingOrder) {
            // Enumerate: a reading that would tokenize like one tried before is skipped.
            if (std::optional<Reading> same = repeated_reading(reading, met)) {
                met[reading.code] = met[same->code];
                continue;
            }
            ReadingAttempt attempt;
            if (reading.code == 0) {
                attempt = std::move(all_comments);
            } else {
                attempt.reading = reading;
                attempt.tokens = tokenize(sql, reading);
            }
            met[reading.code] = attempt.tokens.kinds_met;
            // Parse, and judge the reading while its tree and tokens are alive.
            attempt.parse(sql, true);
            attempt.set_aside = attempt.parsed && set_aside(attempt);
            // Compare with the reading kept so far.
            decision.add(std::move(attempt));
        }
        // Decide.
        return decision.result();
    } catch (const std::bad_alloc&) {
        return make_error(std::string(kPrefix) + "out of memory");
    }
}

}  // namespace vesk::sql
