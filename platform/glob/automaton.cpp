#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/glob/program.hpp"
#include "platform/unicode/utf8.hpp"

namespace vesk::glob::detail {
namespace {

inline bool test(const std::uint64_t* set, std::uint32_t i) { return (set[i >> 6] >> (i & 63)) & 1; }
inline void put(std::uint64_t* set, std::uint32_t i) { set[i >> 6] |= std::uint64_t{1} << (i & 63); }

}  // namespace

bool CharClass::matches(char32_t c) const noexcept {
    if (c == '/' && !crosses_separator) return false;
    bool in = false;
    for (const auto& [lo, hi] : ranges) {
        if (c < lo) break;
        if (c <= hi) {
            in = true;
            break;
        }
    }
    return in != negated;
}

std::uint32_t Program::alphabet_class(char32_t c) const noexcept {
    if (c < 128) return ascii_class[c];
    const auto it = std::upper_bound(bounds.begin(), bounds.end(), c);
    return static_cast<std::uint32_t>(it - bounds.begin() - 1);
}

Program link(const std::vector<const Fragment*>& fragments) {
    Program p;
    for (const Fragment* f : fragments) {
        const auto base = static_cast<std::uint32_t>(p.elements.size());
        const auto class_base = static_cast<std::uint32_t>(p.classes.size());
        p.starts.push_back(base);
        for (Element e : f->elements) {
            if (e.op == Op::Class) e.class_index += class_base;
            p.elements.push_back(e);
        }
        p.classes.insert(p.classes.end(), f->classes.begin(), f->classes.end());
        for (const Edge& j : f->jumps) p.epsilon.push_back({base + j.from, base + j.to});
        p.finals.push_back(static_cast<std::uint32_t>(p.elements.size()));
        p.elements.push_back(Element{});  // Barrier at the accepting state
    }
    for (std::uint32_t i = 0; i < p.elements.size(); ++i)
        if (p.elements[i].op == Op::Star) p.epsilon.push_back({i, i + 1});
    std::stable_sort(p.epsilon.begin(), p.epsilon.end(),
                     [](const Edge& a, const Edge& b) { return a.from < b.from; });

    // Characters that some element tells apart start a new alphabet class.
    p.bounds = {0, '/', '/' + 1, kIllFormedUnit, kIllFormedUnit + 1};
    for (const Element& e : p.elements)
        if (e.op == Op::Literal) {
            p.bounds.push_back(e.literal);
            p.bounds.push_back(e.literal + 1);
        }
    for (const CharClass& c : p.classes)
        for (const auto& [lo, hi] : c.ranges) {
            p.bounds.push_back(lo);
            p.bounds.push_back(hi + 1);
        }
    std::sort(p.bounds.begin(), p.bounds.end());
    p.bounds.erase(std::unique(p.bounds.begin(), p.bounds.end()), p.bounds.end());
    for (char32_t c = 0; c < 128; ++c) {
        const auto it = std::upper_bound(p.bounds.begin(), p.bounds.end(), c);
        p.ascii_class[c] = static_cast<std::uint8_t>(it - p.bounds.begin() - 1);
    }
    p.word_count = static_cast<std::uint32_t>((p.elements.size() + 63) / 64);
    return p;
}

std::optional<bool> simulate(const Fragment& fragment, std::string_view path) {
    constexpr std::size_t kWords = kSimulatedStates / 64;
    const auto accepting = static_cast<std::uint32_t>(fragment.elements.size());
    if (accepting + 1 > kSimulatedStates) return std::nullopt;
    const std::size_t words = (accepting + 1 + 63) / 64;
    const std::vector<Element>& elements = fragment.elements;
    const std::vector<Edge>& jumps = fragment.jumps;

    // Adds what the set reaches without a character. Every such edge goes forward, so
    // states are taken in ascending order, each after everything that can reach it.
    auto close = [&](std::uint64_t* set) {
        std::size_t jump = 0;
        for (std::size_t w = 0; w < words; ++w) {
            std::uint64_t done = 0;
            while (const std::uint64_t bits = set[w] & ~done) {
                const std::uint64_t lowest = bits & (~bits + 1);
                done |= lowest;
                const auto i = static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
                if (i == accepting) continue;
                if (elements[i].op == Op::Star) put(set, i + 1);
                while (jump < jumps.size() && jumps[jump].from < i) ++jump;
                for (std::size_t k = jump; k < jumps.size() && jumps[k].from == i; ++k) put(set, jumps[k].to);
            }
        }
    };

    std::uint64_t current[kWords] = {};
    std::uint64_t next[kWords];
    put(current, 0);
    close(current);
    for (std::size_t pos = 0; pos < path.size();) {
        const auto byte = static_cast<unsigned char>(path[pos]);
        char32_t c;
        if (byte < 0x80) {
            c = byte;
            ++pos;
        } else {
            const unicode::Decoded d = unicode::decode_utf8(path, pos);
            c = d.valid ? d.code_point : kIllFormedUnit;
            pos += d.length;
        }
        std::fill(next, next + words, 0);
        bool any = false;
        for (std::size_t w = 0; w < words; ++w) {
            std::uint64_t word = current[w];
            while (word) {
                const auto i = static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(word)));
                word &= word - 1;
                if (i == accepting) continue;
                const Element& e = elements[i];
                switch (e.op) {
                    case Op::Literal:
                        if (c == e.literal) put(next, i + 1), any = true;
                        break;
                    case Op::Any:
                        if (e.crosses_separator || c != '/') put(next, i + 1), any = true;
                        break;
                    case Op::Class:
                        if (fragment.classes[e.class_index].matches(c)) put(next, i + 1), any = true;
                        break;
                    case Op::Star:
                        if (e.crosses_separator || c != '/') put(next, i), any = true;
                        break;
                    case Op::Barrier:
                        break;
                }
            }
        }
        if (!any) return false;
        close(next);
        std::copy(next, next + words, current);
    }
    return test(current, accepting);
}

Automaton::Automaton(Program program, std::size_t memory_budget)
    : program_(std::move(program)), memory_budget_(memory_budget) {
    final_of_.assign(program_.elements.size(), -1);
    for (std::size_t k = 0; k < program_.finals.size(); ++k)
        final_of_[program_.finals[k]] = static_cast<std::int32_t>(k);
    reset();
}

void Automaton::close(std::vector<std::uint64_t>& set) const {
    std::uint64_t* bits = set.data();
    for (const Edge& e : program_.epsilon)
        if (test(bits, e.from)) put(bits, e.to);
}

void Automaton::reset() {
    sets_.clear();
    transitions_.clear();
    accept_range_.clear();
    accept_pool_.clear();
    index_.clear();
    scratch_.assign(program_.word_count, 0);
    const StateId dead = intern(scratch_);  // always state 0
    std::fill(transitions_.begin() + dead * class_count(), transitions_.end(), static_cast<std::int32_t>(kDead));
    std::fill(scratch_.begin(), scratch_.end(), 0);
    for (std::uint32_t s : program_.starts) put(scratch_.data(), s);
    close(scratch_);
    start_ = intern(scratch_);
}

std::size_t Automaton::memory_use() const noexcept {
    return sets_.size() * sizeof(std::uint64_t) * 2 + transitions_.size() * sizeof(std::int32_t) +
           accept_pool_.size() * sizeof(std::uint32_t) + index_.size() * 64;
}

Automaton::StateId Automaton::intern(const std::vector<std::uint64_t>& set) {
    std::string key(reinterpret_cast<const char*>(set.data()), set.size() * sizeof(std::uint64_t));
    if (const auto it = index_.find(key); it != index_.end()) return it->second;
    const auto id = static_cast<StateId>(accept_range_.size());
    index_.emplace(std::move(key), id);
    sets_.insert(sets_.end(), set.begin(), set.end());
    transitions_.resize(transitions_.size() + class_count(), kUnknown);
    const auto begin = static_cast<std::uint32_t>(accept_pool_.size());
    for (std::uint32_t w = 0; w < set.size(); ++w) {
        std::uint64_t word = set[w];
        while (word) {
            const std::uint32_t i = w * 64 + static_cast<std::uint32_t>(std::countr_zero(word));
            word &= word - 1;
            if (final_of_[i] >= 0) accept_pool_.push_back(static_cast<std::uint32_t>(final_of_[i]));
        }
    }
    accept_range_.push_back({begin, static_cast<std::uint32_t>(accept_pool_.size())});
    return id;
}

Automaton::StateId Automaton::next_state(StateId from, std::uint32_t alphabet_class) {
    const char32_t c = program_.bounds[alphabet_class];
    const std::uint32_t words = program_.word_count;
    std::fill(scratch_.begin(), scratch_.end(), 0);
    std::uint64_t* next = scratch_.data();
    const std::uint64_t* current = sets_.data() + std::size_t{from} * words;
    for (std::uint32_t w = 0; w < words; ++w) {
        std::uint64_t word = current[w];
        while (word) {
            const std::uint32_t i = w * 64 + static_cast<std::uint32_t>(std::countr_zero(word));
            word &= word - 1;
            const Element& e = program_.elements[i];
            switch (e.op) {
                case Op::Literal:
                    if (c == e.literal) put(next, i + 1);
                    break;
                case Op::Any:
                    if (e.crosses_separator || c != '/') put(next, i + 1);
                    break;
                case Op::Class:
                    if (program_.classes[e.class_index].matches(c)) put(next, i + 1);
                    break;
                case Op::Star:
                    if (e.crosses_separator || c != '/') put(next, i);
                    break;
                case Op::Barrier:
                    break;
            }
        }
    }
    close(scratch_);
    if (memory_use() > memory_budget_) {
        std::vector<std::uint64_t> keep = scratch_;
        reset();
        return intern(keep);
    }
    const StateId to = intern(scratch_);
    transitions_[std::size_t{from} * class_count() + alphabet_class] = static_cast<std::int32_t>(to);
    return to;
}

bool Automaton::run(std::string_view path, std::vector<std::size_t>* accepted) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t classes = class_count();
    StateId state = start_;
    std::size_t pos = 0;
    while (pos < path.size()) {
        if (state == kDead) return false;
        const auto byte = static_cast<unsigned char>(path[pos]);
        std::uint32_t cls;
        if (byte < 0x80) {
            cls = program_.ascii_class[byte];
            ++pos;
        } else {
            const unicode::Decoded d = unicode::decode_utf8(path, pos);
            cls = program_.alphabet_class(d.valid ? d.code_point : kIllFormedUnit);
            pos += d.length;
        }
        const std::int32_t known = transitions_[std::size_t{state} * classes + cls];
        state = known >= 0 ? static_cast<StateId>(known) : next_state(state, cls);
    }
    const auto [begin, end] = accept_range_[state];
    if (accepted)
        for (std::uint32_t k = begin; k < end; ++k) accepted->push_back(accept_pool_[k]);
    return begin != end;
}

}  // namespace vesk::glob::detail
