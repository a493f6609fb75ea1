#pragma once
// The property the SQL fuzzer checks for one input. The libFuzzer target
// (fuzz/sql_fuzz.cpp) aborts when it fails; the normal build's tests run it over the
// committed seed corpus and over every prefix of the test corpus.
//
// For any input: parse() returns, and a failure is a "sql parser error: " message.
// For an input that parses, every statement renders, walks and dumps, and its
// rendering parses again to exactly one statement with the same tree, which renders
// to the same text. A statement kept as text that holds a "//" or "#" of two
// meanings, whose meaning the whole text decided, renders as written (see check_sql).

#include <cstddef>
#include <string>
#include <string_view>

#include "sql/dump.hpp"
#include "sql/lexer.hpp"
#include "sql/parser.hpp"
#include "sql/render.hpp"
#include "sql/walk.hpp"

namespace vesk::sql::fuzz {

// Returns an empty string when the property holds, else what went wrong.
inline std::string check_sql(std::string_view text) {
    constexpr std::string_view kPrefix = "sql parser error: ";
    auto tree = parse(text);
    if (!tree.ok()) {
        if (tree.error().compare(0, kPrefix.size(), kPrefix) != 0) return "error without its prefix: " + tree.error();
        return {};
    }
    for (const Statement* statement : tree->statements()) {
        // Walk everything; then stop after three expressions; then skip the parts of
        // every CASE: every way through the walker runs.
        std::size_t total = 0;
        walk_expressions(*statement, [&](const Expr&) { return ++total, true; });
        std::size_t seen = 0;
        bool finished = walk_expressions(*statement, [&](const Expr&) { return ++seen < 3; });
        if (finished != (total < 3) || seen != (total < 3 ? total : 3)) return "the walk did not stop where asked";
        walk_expressions(*statement, [](const Expr& expr) {
            return expr.kind == NodeKind::Case ? WalkStep::SkipChildren : WalkStep::Continue;
        });

        std::string rendered = render(*statement);
        std::string shape = dump(*statement);
        auto again = parse(rendered);
        const bool same = again.ok() && again->statements().size() == 1 && dump(*again->statements()[0]) == shape;
        // A statement kept as text renders as written, its "//" and "#" with the
        // meaning the whole text gave them: alone, without the statements around it
        // and what the rendering leaves out, a text holding such a token may read
        // another way. It renders as written, and nothing more is asked of it.
        if (!same && !statement->is_query() && tokenize(rendered).any_two_meanings()) {
            if (rendered != statement->text) return "a statement kept as text renders otherwise: " + rendered;
            continue;
        }
        if (!again.ok()) return "rendering does not parse: " + again.error() + "\n  rendered: " + rendered;
        if (again->statements().size() != 1)
            return "rendering gives " + std::to_string(again->statements().size()) + " statements\n  rendered: " + rendered;
        const Statement* second = again->statements()[0];
        std::string second_shape = dump(*second);
        if (second_shape != shape)
            return "rendering parses to another tree\n  rendered: " + rendered + "\n  first:  " + shape +
                   "\n  second: " + second_shape;
        std::string rendered_again = render(*second);
        if (rendered_again != rendered)
            return "rendering is not stable\n  first:  " + rendered + "\n  second: " + rendered_again;
    }
    return {};
}

}  // namespace vesk::sql::fuzz
