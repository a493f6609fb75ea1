#pragma once
// The property the SQL fuzzer checks for one input. The libFuzzer target
// (fuzz/sql_fuzz.cpp) aborts when it fails; the normal build's tests run it over the
// committed seed corpus and over every prefix of the test corpus.
//
// For any input: parse() returns, and a failure is a "sql parser error: " message.
// For an input that parses, every statement renders, walks and dumps, and its
// rendering parses again to exactly one statement with the same tree, which renders
// to the same text; a statement kept as text whose "//" or "#" the statements around
// it decided is checked within the rendering of the whole text (see check_sql).

#include <cstddef>
#include <string>
#include <string_view>

#include "sql/dump.hpp"
#include "sql/parser.hpp"
#include "sql/render.hpp"
#include "sql/walk.hpp"

namespace vesk::sql::fuzz {

// Whether the error is the parser's ambiguity error.
inline bool ambiguous(const std::string& error) { return error.rfind("sql parser error: ambiguous ", 0) == 0; }

// Returns an empty string when the property holds, else what went wrong.
inline std::string check_sql(std::string_view text) {
    constexpr std::string_view kPrefix = "sql parser error: ";
    auto tree = parse(text);
    if (!tree.ok()) {
        if (tree.error().compare(0, kPrefix.size(), kPrefix) != 0) return "error without its prefix: " + tree.error();
        return {};
    }
    // A statement kept as text renders as written. Where the statements around it
    // decided that its "//" or "#" is code, its text alone may also read with the token
    // as a comment that cuts it short, and fail as ambiguous: such a statement is
    // checked within the rendering of the whole text instead.
    bool check_whole = false;
    std::string whole;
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
        if (!whole.empty()) whole += ";\n";
        whole += rendered;
        std::string shape = dump(*statement);
        auto again = parse(rendered);
        if (!again.ok() && !statement->is_query() && tree->reading().code != 0 && ambiguous(again.error())) {
            check_whole = true;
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
    if (!check_whole) return {};
    auto again = parse(whole);
    if (!again.ok()) return "the whole rendering does not parse: " + again.error() + "\n  rendered: " + whole;
    if (again->statements().size() != tree->statements().size())
        return "the whole rendering gives " + std::to_string(again->statements().size()) + " statements\n  rendered: " +
               whole;
    for (std::size_t i = 0; i < again->statements().size(); ++i) {
        if (dump(*again->statements()[i]) != dump(*tree->statements()[i]))
            return "the whole rendering parses to other trees\n  rendered: " + whole;
    }
    return {};
}

}  // namespace vesk::sql::fuzz
