// Glob::compile: parses a pattern into tokens, then lays the tokens out as a
// program fragment (see program.hpp).

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/echo.hpp"
#include "platform/glob/glob.hpp"
#include "platform/glob/program.hpp"
#include "platform/unicode/utf8.hpp"

namespace vesk::glob {
namespace {

using detail::CharClass;
using detail::Edge;
using detail::Element;
using detail::Fragment;
using detail::Op;

// Compiles one glob pattern in three stages: its UTF-8 text is decoded into code points, the
// Parser turns those into a flat token list with side tables of character classes and brace
// groups, and the Emitter lays the tokens out as a Fragment of elements joined by jump edges. A
// Group token only holds an index into the group table, whose alternatives are plain token lists,
// so groups stay one level deep. compile_fragment then sorts the jumps and applies the size limit.
// check and compile share it; compile keeps the fragment alive in the Glob and hands its raw
// pointer to the glob's LazyAutomaton.
enum class TokenKind : std::uint8_t {
    Literal,          // one character
    Any,              // ?
    Class,            // [...]
    Star,             // *
    RecursivePrefix,  // **/ : nothing, or anything that ends with "/"
    RecursiveAny,     // ** at the end of the pattern or of an alternative
    Group,            // {a,b}
};

// literal is read only for Literal tokens and index only for Class and Group tokens; other kinds
// leave both zero.
struct Token {
    TokenKind kind;
    char32_t literal = 0;
    std::uint32_t index = 0;  // class number or group number
};

using Tokens = std::vector<Token>;

// Token::index points into classes or groups; while a group is open, its tokens go into the last
// alternative of its last entry.
struct Parsed {
    Tokens tokens;
    std::vector<CharClass> classes;
    std::vector<std::vector<Tokens>> groups;  // alternatives of each group
};

void append_char(std::string& out, char32_t c) { unicode::append_utf8(out, c); }

// Holds references to the decoded characters and the options, so it must not outlive either;
// compile_fragment uses it as a temporary.
class Parser {
public:
    Parser(const std::vector<char32_t>& chars, const Options& options)
        : s_(chars), options_(options) {}

    // Returns the failure reason, or the empty text on success.
    std::string parse(Parsed& out) {
        const std::size_t n = s_.size();
        std::size_t i = 0;
        bool in_group = false;
        while (i < n) {
            const char32_t c = s_[i];
            // Inside a group, tokens land in the current alternative; the group itself is marked
            // in the top-level list by its Group token.
            Tokens& into = in_group ? out.groups.back().back() : out.tokens;
            switch (c) {
                case '*': {
                    std::size_t run = 1;
                    while (i + run < n && s_[i + run] == '*') ++run;
                    if (run == 1) {
                        into.push_back({TokenKind::Star});
                        ++i;
                        break;
                    }
                    // Only "**" standing as a whole path component crosses components.
                    // Any other run of stars ("a**", "**.sql", "***") means what one star
                    // means, as users of other glob tools expect, rather than an error.
                    const bool starts_component =
                        i == 0 || s_[i - 1] == '/' || (in_group && (s_[i - 1] == '{' || s_[i - 1] == ','));
                    const std::size_t j = i + run;
                    const bool ends_pattern = j == n || (in_group && (s_[j] == ',' || s_[j] == '}'));
                    const bool before_slash = j < n && s_[j] == '/';
                    if (run > 2 || !starts_component || !(ends_pattern || before_slash)) {
                        into.push_back({TokenKind::Star});
                        i = j;
                        break;
                    }
                    if (before_slash) {
                        into.push_back({TokenKind::RecursivePrefix});
                        // Skipping j+1 consumes the "/", which the token's own elements match.
                        i = j + 1;
                    } else {
                        into.push_back({TokenKind::RecursiveAny});
                        i = j;
                    }
                    break;
                }
                case '?':
                    into.push_back({TokenKind::Any});
                    ++i;
                    break;
                case '[': {
                    // On success parse_class has already moved i past the closing "]", so no
                    // increment follows.
                    std::string reason = parse_class(i, out.classes);
                    if (!reason.empty()) return reason;
                    into.push_back({TokenKind::Class, 0, static_cast<std::uint32_t>(out.classes.size() - 1)});
                    break;
                }
                case '{':
                    if (in_group) return "nested alternate groups are not allowed";
                    in_group = true;
                    // The Group token always goes to the top-level list, and the group starts with
                    // one empty alternative.
                    out.tokens.push_back({TokenKind::Group, 0, static_cast<std::uint32_t>(out.groups.size())});
                    out.groups.emplace_back(1);
                    ++i;
                    break;
                case ',':
                    // A comma only separates alternatives inside a group; elsewhere it is an
                    // ordinary character.
                    if (in_group) out.groups.back().emplace_back();
                    else into.push_back({TokenKind::Literal, c});
                    ++i;
                    break;
                case '}':
                    if (!in_group) return "unopened alternate group; missing '{' (maybe escape '}' with '[}]'?)";
                    // Empty alternatives stay in the table; the Emitter drops them.
                    in_group = false;
                    ++i;
                    break;
                default:
                    into.push_back({TokenKind::Literal, c});
                    ++i;
                    break;
            }
        }
        if (in_group) return "unclosed alternate group; missing '}' (maybe escape '{' with '[{]'?)";
        return {};
    }

private:
    // Parses the class that opens at s_[i]; on success appends it and moves i past "]".
    std::string parse_class(std::size_t& i, std::vector<CharClass>& classes) {
        const std::size_t n = s_.size();
        CharClass cls;
        // With literal_separator off, the class may match "/"; negation does not change that.
        cls.crosses_separator = !options_.literal_separator;
        std::size_t j = i + 1;
        if (j < n && (s_[j] == '!' || s_[j] == '^')) {
            cls.negated = true;
            ++j;
        }
        // True only for the first member position, so "[]a]" and "[!]a]" take "]" as a member
        // instead of an empty class.
        bool first = true;
        for (;;) {
            if (j >= n) return "unclosed character class; missing ']'";
            const char32_t c = s_[j];
            if (c == ']' && !first) {
                ++j;
                break;
            }
            first = false;
            // A "-" followed by "]" is a literal: "[a-]" holds "a" and "-". The j+2 < n test keeps
            // the lookahead inside the pattern.
            if (j + 2 < n && s_[j + 1] == '-' && s_[j + 2] != ']') {
                const char32_t hi = s_[j + 2];
                // "[z-a]" fails here, with both ends quoted in the reason.
                if (c > hi) {
                    std::string reason = "invalid character range '";
                    append_char(reason, c);
                    reason += '-';
                    append_char(reason, hi);
                    reason += "'; its start comes after its end";
                    return reason;
                }
                cls.ranges.emplace_back(c, hi);
                j += 3;
            } else {
                cls.ranges.emplace_back(c, c);
                ++j;
            }
        }
        // Sort and merge, so that matching can stop at the first range above c.
        std::sort(cls.ranges.begin(), cls.ranges.end());
        std::vector<std::pair<char32_t, char32_t>> merged;
        for (const auto& r : cls.ranges) {
            // Ranges that overlap or touch merge after sorting: "[a-cd-f]" becomes the one range
            // a-f.
            if (!merged.empty() && r.first <= merged.back().second + 1)
                merged.back().second = std::max(merged.back().second, r.second);
            else
                merged.push_back(r);
        }
        cls.ranges = std::move(merged);
        classes.push_back(std::move(cls));
        i = j;
        return {};
    }

    const std::vector<char32_t>& s_;
    const Options& options_;
};

// Each element's index is its state number, as here() returns it; jumps are edges taken without
// consuming a character. The class table is copied so Class elements can refer to it by the
// parser's numbers.
class Emitter {
public:
    Emitter(const Parsed& parsed, const Options& options, Fragment& out)
        : parsed_(parsed), cross_(!options.literal_separator), out_(out) {
        out_.classes = parsed.classes;
    }

    void emit(const Tokens& tokens) {
        for (const Token& t : tokens) {
            if (t.kind == TokenKind::Group) emit_group(parsed_.groups[t.index]);
            else emit_simple(t);
        }
    }

private:
    std::uint32_t here() const { return static_cast<std::uint32_t>(out_.elements.size()); }
    void push(Op op, bool crosses, char32_t literal = 0, std::uint32_t cls = 0) {
        out_.elements.push_back(Element{op, crosses, literal, cls});
    }

    void emit_simple(const Token& t) {
        switch (t.kind) {
            // A literal always matches its own character, "/" included, whatever the option.
            case TokenKind::Literal: push(Op::Literal, true, t.literal); break;
            case TokenKind::Any: push(Op::Any, cross_); break;
            case TokenKind::Class: push(Op::Class, cross_, 0, t.index); break;
            case TokenKind::Star: push(Op::Star, cross_); break;
            // A trailing "**" crosses separators even with literal_separator, which is what sets
            // it apart from "*".
            case TokenKind::RecursiveAny: push(Op::Star, true); break;
            case TokenKind::RecursivePrefix: {
                // Barrier, then (anything "/"), with a jump over the whole of it.
                const std::uint32_t entry = here();
                push(Op::Barrier, true);
                out_.jumps.push_back({entry, entry + 1});
                push(Op::Star, true);
                push(Op::Literal, true, '/');
                out_.jumps.push_back({entry, here()});
                break;
            }
            case TokenKind::Group: break;  // groups do not nest
        }
    }

    // A Barrier at the entry jumps to each alternative; alternatives are separated by
    // Barriers, whose states jump to the state after the last alternative.
    void emit_group(const std::vector<Tokens>& alternatives) {
        // An empty alternative matches nothing beyond the empty text, so "{a,}" behaves as "a".
        std::vector<const Tokens*> kept;
        for (const Tokens& alt : alternatives)
            if (!alt.empty()) kept.push_back(&alt);
        // With nothing kept, no element is emitted and the group matches the empty text.
        if (kept.empty()) return;
        // A single alternative needs no Barrier or jumps and is emitted inline.
        if (kept.size() == 1) {
            emit(*kept.front());
            return;
        }
        // Example "{a,b}" from state 0: Barrier 0, jump 0→1, Literal a at 1, Barrier 2, jump 0→3,
        // Literal b at 3, then jump 2→4, past the last alternative.
        const std::uint32_t entry = here();
        push(Op::Barrier, true);
        std::vector<std::uint32_t> ends;
        for (std::size_t k = 0; k < kept.size(); ++k) {
            out_.jumps.push_back({entry, here()});
            emit(*kept[k]);
            if (k + 1 < kept.size()) {
                ends.push_back(here());
                push(Op::Barrier, true);
            }
        }
        for (std::uint32_t end : ends) out_.jumps.push_back({end, here()});
    }

    const Parsed& parsed_;
    bool cross_;
    Fragment& out_;
};

}  // namespace

std::string format_glob_error(std::string_view pattern, std::string_view reason) {
    std::string out = "error parsing glob '";
    // append_echo writes the pattern in its quoted form, so odd bytes in it do not pass into the
    // message raw.
    append_echo(out, pattern);
    out += "': ";
    out += reason;
    return out;
}

namespace {

// The pattern laid out as a program fragment, or compile's error.
Result<std::shared_ptr<Fragment>> compile_fragment(std::string_view pattern, const Options& options) {
    std::vector<char32_t> chars;
    chars.reserve(pattern.size());
    // Any ill-formed byte fails the whole pattern; nothing is skipped or replaced.
    for (std::size_t pos = 0; pos < pattern.size();) {
        const unicode::Decoded d = unicode::decode_utf8(pattern, pos);
        if (!d.valid) return make_error(format_glob_error(pattern, "the pattern is not valid UTF-8"));
        chars.push_back(d.code_point);
        pos += d.length;
    }

    Parsed parsed;
    // Each token takes at least one character, so the top-level list never outgrows this
    // reservation.
    parsed.tokens.reserve(chars.size());  // at most one token a character
    if (std::string reason = Parser(chars, options).parse(parsed); !reason.empty())
        return make_error(format_glob_error(pattern, reason));

    auto fragment = std::make_shared<Fragment>();
    Emitter(parsed, options, *fragment).emit(parsed.tokens);
    // Jumps sorted by source let a run without an automaton close a set of states in
    // one ascending pass. Linking sorts them the same way, so its program is unchanged.
    std::stable_sort(fragment->jumps.begin(), fragment->jumps.end(),
                     [](const Edge& a, const Edge& b) { return a.from < b.from; });
    // A fragment has one state per element plus its final state, which is why one is added before
    // the test.
    if (fragment->elements.size() + 1 > detail::kMaxStates)
        return make_error(format_glob_error(pattern, "the pattern is too large to compile"));
    return fragment;
}

}  // namespace

Status Glob::check(std::string_view pattern, Options options) {
    // The whole fragment is built and then dropped, so check costs what compile does, less the
    // Glob itself.
    auto fragment = compile_fragment(pattern, options);
    if (!fragment.ok()) return std::move(fragment).take_error();
    return {};
}

Result<Glob> Glob::compile(std::string_view pattern, Options options) {
    auto compiled = compile_fragment(pattern, options);
    if (!compiled.ok()) return std::move(compiled).take_error();
    std::shared_ptr<Fragment> fragment = std::move(compiled).value();

    Glob glob;
    glob.pattern_ = std::string(pattern);
    glob.options_ = options;
    glob.automaton_ = std::make_shared<detail::LazyAutomaton>();
    // The automaton keeps only a raw pointer; the shared fragment_ keeps the Fragment alive. The
    // pointer must be taken before the move below, which empties fragment.
    glob.automaton_->fragments = {fragment.get()};
    glob.fragment_ = std::move(fragment);
    return glob;
}

}  // namespace vesk::glob
