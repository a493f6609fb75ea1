// parse(): the readings of a text's tokens of two meanings ("//" and "#", see
// TwoMeanings in parser.hpp), tried on the whole text and compared by their trees.

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "sql/dump.hpp"
#include "sql/parser.hpp"
#include "sql/parser_internal.hpp"
#include "sql/walk.hpp"

namespace vesk::sql {
namespace {

constexpr const char* kPrefix = "sql parser error: ";

// What the text around one token of two meanings says of it, where the readings give
// different trees.
enum class Evidence : std::uint8_t { None, Comment, Code };

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

bool word_char(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '$' ||
           u >= 0x80;
}

// The evidence on one "//" or "#" at `offset`. Each rule says why the other meaning
// is not what a person writes.
Evidence evidence_at(std::string_view text, std::uint32_t offset) {
    const std::size_t n = text.size();
    auto at = [&](std::size_t k) { return k < n ? text[k] : '\0'; };
    auto skip_blanks = [&](std::size_t k) {
        while (k < n && blank(text[k])) ++k;
        return k;
    };
    const bool reference = at(offset) == '#' && at(offset + 1) >= '0' && at(offset + 1) <= '9';
    std::size_t k = offset;
    while (k > 0 && blank(text[k - 1])) --k;
    const bool first_on_line = k == 0 || text[k - 1] == '\n';
    // The end of the token itself: "#" and its digits, or the operator.
    std::size_t end = offset + 2;
    if (reference) {
        end = offset + 1;
        while (end < n && text[end] >= '0' && text[end] <= '9') ++end;
    } else if (text.compare(offset, 3, "#>>") == 0) {
        end = offset + 3;
    }
    if (reference) {
        // A reference first on its line with a comma after it ("  #1,") is an item of
        // a list: a comment line of nothing but "#", digits and a comma says nothing.
        std::size_t next = skip_blanks(end);
        if (first_on_line && at(next) == ',') return Evidence::Code;
        // A colon after the reference ("#1: primary") would be Snowflake's path into
        // DuckDB's reference: no dialect writes both, while a numbered remark is common.
        if (at(next) == ':' && at(next + 1) != ':') return Evidence::Comment;
    } else {
        // An operator ("//", "#>", "#>>", "#-") first on its line is a comment: a line
        // that begins with one is a comment line, while a binary operator is written
        // on its left operand's line (nobody breaks a line before an integer division
        // or a JSON path).
        if (first_on_line) return Evidence::Comment;
        // A number or a bare word after "#>", "#>>" or "#-" ("#> note", "#- removed"):
        // their right operand is a path, written as a string or an ARRAY. A string of
        // keys in braces after one ("#> '{a,b}'") is that path: no remark begins with
        // Postgres's array of keys.
        std::size_t right = skip_blanks(end);
        if (at(offset) == '#' && at(right) == '\'' && at(right + 1) == '{') return Evidence::Code;
        if (at(offset) == '#' && word_char(at(right)) && at(right) != '$') {
            std::size_t e = right;
            while (e < n && word_char(text[e])) ++e;
            Kw word = lookup_keyword(text.substr(right, e - right));
            if (word != Kw::ARRAY && word != Kw::CAST) return Evidence::Comment;
        }
        // Words in parentheses after the operator, closing on its line ("flag //
        // (legacy)", "region // (EU, US)"): nobody divides by a parenthesised column
        // or by a tuple, while a remark in parentheses is common. Not where the group
        // begins like an expression (CASE, SELECT, NOT, ...), nor "a//(b)" written
        // against both operands.
        std::size_t open = skip_blanks(end);
        if (at(open) == '(' && (open > end || blank(at(offset - 1)))) {
            std::size_t e = open + 1;
            bool words = false;
            bool code = false;
            for (; e < n && text[e] != ')' && !code; ++e) {
                if (text[e] == '\n' || !(word_char(text[e]) || text[e] == ',' || blank(text[e]))) code = true;
                if (word_char(text[e]) && !(text[e] >= '0' && text[e] <= '9')) words = true;
            }
            std::size_t first = skip_blanks(open + 1);
            std::size_t first_end = first;
            while (first_end < n && word_char(text[first_end])) ++first_end;
            switch (lookup_keyword(text.substr(first, first_end - first))) {
                case Kw::CASE: case Kw::SELECT: case Kw::WITH: case Kw::VALUES: case Kw::NOT: case Kw::EXISTS:
                case Kw::INTERVAL: case Kw::ARRAY: case Kw::CAST:
                    code = true;
                    break;
                default:
                    break;
            }
            if (!code && words && e < n) return Evidence::Comment;
        }
    }
    // Words after the token that make its code reading name the operand without AS:
    // "sum(x) // 7 days", "amount // net amount", "#1 note", "j #- removed keys". A
    // quotient, a JSON path or a reference is named with AS; two words in a row after
    // "//" or "#" are prose.
    std::size_t w = skip_blanks(end);
    if (!reference) {
        std::size_t operand = w;
        while (w < n && word_char(text[w])) ++w;
        if (w == operand) return Evidence::None;
        w = skip_blanks(w);
    }
    std::size_t word = w;
    while (w < n && word_char(text[w])) ++w;
    if (w > word && !(text[word] >= '0' && text[word] <= '9') &&
        !reserved_for_column_alias(lookup_keyword(text.substr(word, w - word))))
        return Evidence::Comment;
    return Evidence::None;
}

std::string ambiguity(std::string_view text, const Tokens::Met& token, TwoMeanings kind) {
    const std::uint32_t offset = token.offset;
    const Pos p = token.pos;
    std::string what;
    std::string_view hint;
    switch (kind) {
        case TwoMeanings::Slash:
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

// Whether a node of the tree passes `test`.
template <typename Test>
bool holds(const SyntaxTree& tree, Test&& test) {
    std::vector<const Node*> stack(tree.statements().begin(), tree.statements().end());
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        if (test(*node)) return true;
        append_children(*node, stack);
    }
    return false;
}

// A SELECT without columns (and with its SELECT keyword: a FROM-first query may leave
// out the whole SELECT).
bool selects_no_column(const Node& node) {
    const Select* select = node.as<Select>();
    return select && !select->from_first && select->projection.empty();
}

bool literal_of(const Expr* e, LiteralKind kind) {
    const Literal* literal = e->as<Literal>();
    return literal && literal->literal_kind == kind;
}

// Whether the expression is a truth value: a comparison, AND, OR, NOT, IS, IN,
// BETWEEN, LIKE or EXISTS.
bool predicate(const Expr* e) {
    switch (e->kind) {
        case NodeKind::IsCheck: case NodeKind::IsDistinctFrom: case NodeKind::InList: case NodeKind::InSubquery:
        case NodeKind::InUnnest: case NodeKind::InValue: case NodeKind::Between: case NodeKind::Like:
        case NodeKind::Exists:
            return true;
        case NodeKind::Unary:
            return e->as<Unary>()->op == UnaryOp::Not;
        case NodeKind::Binary:
            switch (e->as<Binary>()->op) {
                case BinaryOp::Eq: case BinaryOp::NotEq: case BinaryOp::Lt: case BinaryOp::Gt: case BinaryOp::LtEq:
                case BinaryOp::GtEq: case BinaryOp::And: case BinaryOp::Or: case BinaryOp::Xor:
                    return true;
                default:
                    return false;
            }
        default:
            return false;
    }
}

// An operand nobody writes: AND, OR or XOR over a number ("flag // 1 or 0"), or
// arithmetic with NULL ("x // non-null" read as "x // non - null") or over a truth
// value ("x is not null // note" read as a division of the test).
bool meaningless_operand(const Node& node) {
    const Binary* b = node.as<Binary>();
    if (!b) return false;
    switch (b->op) {
        case BinaryOp::And: case BinaryOp::Or: case BinaryOp::Xor:
            return literal_of(b->left, LiteralKind::Number) || literal_of(b->right, LiteralKind::Number);
        case BinaryOp::Plus: case BinaryOp::Minus: case BinaryOp::Multiply: case BinaryOp::Divide:
        case BinaryOp::Modulo: case BinaryOp::IntegerDivide: case BinaryOp::DoubleSlash:
            return literal_of(b->left, LiteralKind::Null) || literal_of(b->right, LiteralKind::Null) ||
                   predicate(b->left) || predicate(b->right);
        default:
            return false;
    }
}

}  // namespace

// A text without tokens of two meanings is read once. Otherwise each reading in which
// every token of one kind takes the same meaning is parsed ("//" all comments or all
// divisions, "#1" all comments or all references, "#>", "#>>" and "#-" all comments or
// all operators; at most eight readings), and:
// - one reading parses, or all that parse give the same tree: that tree;
// - they give different trees: readings that the evidence rules out are set aside
//   (a SELECT left without columns; a kind whose every token the evidence reads one
//   way, see evidence_at); one tree left is taken, otherwise the text is ambiguous at
//   the first token of a kind whose meaning changes the tree, one that the evidence
//   leaves open where there is one;
// - none parses: the error of the reading that read furthest (the comment reading
//   first on a tie), since the other readings fail before it.
// A reading that stops at an ambiguity of its own gives no tree, nor does one that
// reads a token of two meanings as code inside a statement kept as text.
// The unit is the whole text rather than each statement: where a ";" stands in a
// "//" line, the statements themselves differ between the readings.
Result<SyntaxTree> parse(std::string_view sql) {
    if (sql.size() >= std::numeric_limits<std::uint32_t>::max())
        return make_error(std::string(kPrefix) + "input too large");
    struct Attempt {
        Reading reading;
        Tokens tokens;
        SyntaxTree tree;
        bool parsed = false;
        std::string error;         // without the prefix
        std::uint32_t offset = 0;  // where a failed reading stopped
        std::string shape;         // the tree's dump
    };
    auto attempt = [&](Attempt& a) {
        Parser parser(sql, a.tokens, a.tree.arena_);
        try {
            a.tree.statements_ = parser.parse_statements();
            a.tree.source_ = sql;
            a.tree.reading_ = a.reading;
            a.parsed = true;
        } catch (const ParseFailure& failure) {
            a.error = failure.message;
            a.offset = failure.offset;
            return;
        }
        // A statement kept as text (INSERT, CREATE, ...) is not read, so nothing in it
        // shows a token of two meanings to be code, while read as a comment the token
        // ends the kept text: a reading that makes one code there gives no tree.
        for (const Statement* statement : a.tree.statements()) {
            if (statement->is_query()) continue;
            const std::size_t begin = static_cast<std::size_t>(statement->text.data() - sql.data());
            const std::size_t end = begin + statement->text.size();
            for (int kind = 0; kind < kTwoMeaningKinds; ++kind) {
                if (!a.reading.is_code(static_cast<TwoMeanings>(kind))) continue;
                for (const Tokens::Met& token : a.tokens.two_meanings[kind]) {
                    if (token.offset < begin || token.offset >= end) continue;
                    a.parsed = false;
                    a.error = ambiguity(sql, token, static_cast<TwoMeanings>(kind)).substr(std::string_view(kPrefix).size());
                    a.offset = token.offset;
                    return;
                }
            }
        }
    };
    auto result = [](Attempt& a) -> Result<SyntaxTree> {
        if (!a.parsed) return make_error(std::string(kPrefix) + a.error);
        return std::move(a.tree);
    };
    try {
        constexpr int kReadings = 1 << kTwoMeaningKinds;
        // The common text, without tokens of two meanings, makes no room for the others.
        Tokens tokens = tokenize(sql);
        if (!tokens.any_two_meanings()) {
            Attempt only;
            only.tokens = std::move(tokens);
            attempt(only);
            return result(only);
        }
        std::array<Attempt, kReadings> attempts;
        attempts[0].tokens = std::move(tokens);
        attempt(attempts[0]);
        // The readings by how many kinds they read as code, fewest first.
        static constexpr std::uint8_t kOrder[kReadings - 1] = {1, 2, 4, 3, 5, 6, 7};
        std::size_t count = 1;
        for (std::uint8_t code : kOrder) {
            Attempt& a = attempts[count];
            a.reading = Reading{code};
            a.tokens = tokenize(sql, a.reading);
            // A reading that met no token of a kind it reads as code is one already tried.
            bool repeated = false;
            for (int kind = 0; kind < kTwoMeaningKinds; ++kind)
                repeated |= ((code >> kind) & 1) && a.tokens.two_meanings[kind].empty();
            if (repeated) continue;
            attempt(a);
            ++count;
        }
        // The readings that give a tree.
        std::vector<Attempt*> candidates;
        for (std::size_t i = 0; i < count; ++i) {
            Attempt& a = attempts[i];
            if (!a.parsed) continue;
            for (const Statement* s : a.tree.statements()) a.shape += dump(*s);
            candidates.push_back(&a);
        }
        if (candidates.empty()) {
            Attempt* furthest = &attempts[0];
            for (std::size_t i = 1; i < count; ++i)
                if (attempts[i].offset > furthest->offset) furthest = &attempts[i];
            return result(*furthest);
        }
        auto one_shape = [&] {
            for (const Attempt* a : candidates)
                if (a->shape != candidates[0]->shape) return false;
            return true;
        };
        auto set_aside = [&](auto&& rule) {
            std::vector<Attempt*> kept;
            for (Attempt* a : candidates)
                if (!rule(*a)) kept.push_back(a);
            if (!kept.empty()) candidates = std::move(kept);
        };
        if (one_shape()) return result(*candidates[0]);
        // Readings whose trees hold what nobody writes are set aside while another
        // gives a tree: a SELECT left without columns (SELECT then FROM), where
        // comments took every column (DuckDB reads "select from t", but no model
        // selects no column and leaves a remark in place of its list); AND or OR over
        // a number, or arithmetic with NULL or a truth value, where a remark was read
        // as code ("// 1 or 0", "// non-null", "x is not null // note").
        set_aside([](const Attempt& a) { return holds(a.tree, selects_no_column); });
        set_aside([](const Attempt& a) { return holds(a.tree, meaningless_operand); });
        if (one_shape()) return result(*candidates[0]);
        // The evidence, kind by kind, over every token of the kind any reading met: a
        // kind whose every token it reads one way takes that meaning.
        Evidence decided[kTwoMeaningKinds] = {};
        Tokens::Met open_token[kTwoMeaningKinds] = {};
        for (int kind = 0; kind < kTwoMeaningKinds; ++kind) {
            std::vector<Tokens::Met> met;
            for (std::size_t i = 0; i < count; ++i) {
                const auto& more = attempts[i].tokens.two_meanings[kind];
                met.insert(met.end(), more.begin(), more.end());
            }
            if (met.empty()) continue;
            std::sort(met.begin(), met.end(),
                      [](const Tokens::Met& a, const Tokens::Met& b) { return a.offset < b.offset; });
            open_token[kind] = met[0];
            Evidence all = evidence_at(sql, met[0].offset);
            bool open_found = all == Evidence::None;
            for (const Tokens::Met& token : met) {
                Evidence e = evidence_at(sql, token.offset);
                if (e != all) all = Evidence::None;
                if (e == Evidence::None && !open_found) {
                    open_token[kind] = token;
                    open_found = true;
                }
            }
            decided[kind] = all;
        }
        set_aside([&](const Attempt& a) {
            for (int kind = 0; kind < kTwoMeaningKinds; ++kind) {
                if (decided[kind] == Evidence::None) continue;
                if (a.reading.is_code(static_cast<TwoMeanings>(kind)) != (decided[kind] == Evidence::Code)) return true;
            }
            return false;
        });
        if (one_shape()) return result(*candidates[0]);
        // The kind whose meaning changes the tree, one the evidence leaves open first.
        int kind = -1;
        for (int k = 0; k < kTwoMeaningKinds; ++k) {
            bool differs = false;
            for (const Attempt* a : candidates)
                differs |= a->reading.is_code(static_cast<TwoMeanings>(k)) !=
                           candidates[0]->reading.is_code(static_cast<TwoMeanings>(k));
            if (differs && (kind < 0 || (decided[kind] != Evidence::None && decided[k] == Evidence::None))) kind = k;
        }
        return make_error(ambiguity(sql, open_token[kind], static_cast<TwoMeanings>(kind)));
    } catch (const std::bad_alloc&) {
        return make_error(std::string(kPrefix) + "out of memory");
    }
}

}  // namespace vesk::sql
