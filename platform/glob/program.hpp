#pragma once
// Internal: the nondeterministic program a glob compiles to, and the lazily built
// deterministic automaton that runs it.
//
// A program is a row of elements; state i is "before element i". Element i moves
// state i on one character: Step elements (a literal, any character, a class) to
// state i + 1; a Star keeps state i and also reaches state i + 1 without a
// character. Barriers consume nothing. Further character-free edges ("jumps") all
// go forward, so closing a set of states is one pass over the edges sorted by
// source. Brace groups and the optional "**/" are laid out with a Barrier at the
// state that jumps, so that no jump leaves a state that loops on a Star.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/glob/glob.hpp"

namespace vesk::glob::detail {

// Ill-formed bytes of a path decode to this one code point, outside Unicode: only
// "*", "?" and negated classes match it.
inline constexpr char32_t kIllFormedUnit = 0x110000;

// Upper bound on the states of one program, single globs and sets alike.
inline constexpr std::size_t kMaxStates = std::size_t{1} << 22;

// Memory an automaton may hold before it drops its states and starts again.
inline constexpr std::size_t kDefaultMemoryBudget = std::size_t{16} << 20;

enum class Op : std::uint8_t { Literal, Any, Class, Star, Barrier };

struct Element {
    Op op = Op::Barrier;
    bool crosses_separator = true;  // for Any, Class and Star: may match "/"
    char32_t literal = 0;           // for Literal
    std::uint32_t class_index = 0;  // for Class
};

struct CharClass {
    std::vector<std::pair<char32_t, char32_t>> ranges;  // sorted, disjoint, inclusive
    bool negated = false;
    bool crosses_separator = true;

    bool matches(char32_t c) const noexcept;
};

struct Edge {
    std::uint32_t from;
    std::uint32_t to;
};

// One compiled glob: its elements, classes and jumps (Star edges are implicit).
// The accepting state is elements.size().
struct Fragment {
    std::vector<Element> elements;
    std::vector<CharClass> classes;
    std::vector<Edge> jumps;  // sorted by source
};

// The most states a fragment may have to be run without an automaton.
inline constexpr std::size_t kSimulatedStates = 256;

// Runs the path through the fragment's states directly, a set of states per character,
// building nothing: the answer the fragment's automaton gives, at a cost per character
// that a built automaton avoids. For globs matched a few times only, where building the
// automaton costs more than every run together. Empty when the fragment has more than
// kSimulatedStates states.
std::optional<bool> simulate(const Fragment& fragment, std::string_view path);

// The combined program of one or more fragments, each followed by a Barrier at its
// accepting state.
struct Program {
    std::vector<Element> elements;
    std::vector<CharClass> classes;
    std::vector<Edge> epsilon;                // Star edges and jumps, sorted by source
    std::vector<std::uint32_t> starts;        // start state of each pattern
    std::vector<std::uint32_t> finals;        // accepting state of each pattern
    std::vector<char32_t> bounds;             // alphabet partition: class k is [bounds[k], bounds[k+1])
    std::uint8_t ascii_class[128] = {};       // alphabet class of each ASCII character
    std::uint32_t word_count = 0;             // 64-bit words per state set

    std::uint32_t alphabet_class(char32_t c) const noexcept;
};

// The fragment a glob compiled to.
const Fragment& fragment_of(const Glob& glob) noexcept;

// Builds the program of the fragments, in order. The caller checks kMaxStates.
Program link(const std::vector<const Fragment*>& fragments);

// Runs a program. The automaton's states are sets of program states, built on
// first use and kept within a memory budget (all of them are dropped when it is
// exceeded, and building starts again from the current set).
class Automaton {
public:
    explicit Automaton(Program program, std::size_t memory_budget = kDefaultMemoryBudget);

    // Runs the path through the automaton. Returns the final state's accepted
    // patterns (ascending) through `accepted`, or stops early on the dead state.
    bool run(std::string_view path, std::vector<std::size_t>* accepted);

    const Program& program() const noexcept { return program_; }

private:
    using StateId = std::uint32_t;
    static constexpr StateId kDead = 0;
    static constexpr std::int32_t kUnknown = -1;

    std::size_t class_count() const noexcept { return program_.bounds.size(); }
    void reset();
    StateId intern(const std::vector<std::uint64_t>& set);
    StateId next_state(StateId from, std::uint32_t alphabet_class);
    void close(std::vector<std::uint64_t>& set) const;
    std::size_t memory_use() const noexcept;

    Program program_;
    std::size_t memory_budget_;
    std::vector<std::int32_t> final_of_;    // pattern whose accepting state this is, or -1
    std::mutex mutex_;
    std::vector<std::uint64_t> sets_;       // state k's set at [k * word_count, ...)
    std::vector<std::int32_t> transitions_;  // state k's row at [k * class_count, ...)
    std::vector<std::pair<std::uint32_t, std::uint32_t>> accept_range_;  // state k's accepted patterns
    std::vector<std::uint32_t> accept_pool_;
    std::unordered_map<std::string, StateId> index_;
    StateId start_ = kDead;
    std::vector<std::uint64_t> scratch_;
};

// What a large set's is_match narrows its globs down with. Each glob is filed under
// one thing that every path it matches must hold: its last component when that is
// plain text (the path's last component equals it), its leading plain folders (the
// path begins with them and "/"), or the plain text after the last wildcard of its
// last component (the path's last component ends with it); of those it has, the one
// that the fewest globs of the set share. The rest share one automaton. A filed glob
// is only a candidate: its own automaton decides.
// An automaton built on first use, once, whichever thread asks first: a glob that is
// only ever filed in a set's index and never asked costs no automaton.
struct LazyAutomaton {
    std::vector<const Fragment*> fragments;  // kept alive by the owning glob or set
    std::once_flag once;
    std::unique_ptr<Automaton> automaton;
    std::atomic<bool> built{false};
    // Runs answered by stepping through the fragments before the automaton was built.
    std::atomic<std::uint32_t> simulated{0};

    Automaton& get();
    // Whether any fragment matches the whole path: its first few runs step through the
    // fragments' states, the later ones (and those of large fragments) run the automaton.
    bool is_match(std::string_view path);
};

struct SetIndex {
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    using Map = std::unordered_map<std::string, std::vector<std::uint32_t>, Hash, std::equal_to<>>;

    std::shared_ptr<const std::vector<Glob>> globs;
    Map by_name, by_prefix, by_suffix;
    Map by_component;  // a plain component anywhere in the pattern: the path holds it whole
    std::shared_ptr<Automaton> rest;  // null when every glob is filed

    bool is_match(std::string_view path) const;
};

// Sets of at least this many globs are indexed.
inline constexpr std::size_t kIndexedSetMinimum = 16;

std::shared_ptr<const SetIndex> index_globs(std::shared_ptr<const std::vector<Glob>> globs);

}  // namespace vesk::glob::detail
