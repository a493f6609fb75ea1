#include "sql/keywords.hpp"

#include <array>
#include <cstring>

namespace vesk::sql {
namespace {

constexpr std::string_view kTexts[] = {
    "",
#define VESK_SQL_KEYWORD_TEXT(name, text) text,
    VESK_SQL_KEYWORDS(VESK_SQL_KEYWORD_TEXT)
#undef VESK_SQL_KEYWORD_TEXT
};

constexpr std::size_t kLongest = 24;
constexpr std::size_t kSlots = 2048;  // a power of two, well above twice the keyword count

// Folding with & 0xDF maps a-z onto A-Z and leaves "_" alone; any other byte that
// can occur in a word folds to something that is never a keyword letter.
inline std::uint32_t fold(unsigned char c) noexcept { return c & 0xDFu; }

constexpr std::uint32_t fold_at(std::string_view word, std::size_t i) noexcept {
    return static_cast<unsigned char>(word[i]) & 0xDFu;
}

// The length and the first two and last two letters: a constant cost per word, where
// hashing every letter cost as much as the comparison that follows. Keywords that
// share all five (TIMESTAMP_LTZ, TIMESTAMP_NTZ) just take the next slot.
constexpr std::uint32_t hash_word(std::string_view word) noexcept {
    std::size_t n = word.size();
    std::uint32_t h = static_cast<std::uint32_t>(n) * 0x9E3779B1u;
    h ^= (fold_at(word, 0) | fold_at(word, n > 1 ? 1 : 0) << 8 | fold_at(word, n - 1) << 16 |
          fold_at(word, n > 1 ? n - 2 : 0) << 24) * 0x85EBCA6Bu;
    h *= 0xC2B2AE35u;
    return h ^ (h >> 16);
}

struct Table {
    std::array<std::uint16_t, kSlots> slots{};
    // Which (length, first letter) pairs some keyword has: most names are rejected
    // here without hashing.
    std::array<std::uint32_t, kLongest + 1> first_letters{};
    constexpr Table() {
        for (std::size_t i = 1; i < std::size(kTexts); ++i) {
            first_letters[kTexts[i].size()] |= 1u << (fold_at(kTexts[i], 0) & 31u);
            std::size_t at = hash_word(kTexts[i]) & (kSlots - 1);
            while (slots[at] != 0) at = (at + 1) & (kSlots - 1);
            slots[at] = static_cast<std::uint16_t>(i);
        }
    }
};

// Built by the compiler: no guard on each look-up.
constexpr Table kTable;

}  // namespace

Kw lookup_keyword(std::string_view word) noexcept {
    if (word.empty() || word.size() > kLongest) return Kw::None;
    const Table& t = kTable;
    unsigned char first = static_cast<unsigned char>(word[0]);
    if (!(t.first_letters[word.size()] & (1u << (fold(first) & 31u)))) return Kw::None;
    std::size_t at = hash_word(word) & (kSlots - 1);
    for (;;) {
        std::uint16_t id = t.slots[at];
        if (id == 0) return Kw::None;
        std::string_view text = kTexts[id];
        if (text.size() == word.size()) {
            bool same = true;
            for (std::size_t i = 0; i < word.size(); ++i) {
                if (fold(static_cast<unsigned char>(word[i])) != static_cast<unsigned char>(text[i])) {
                    same = false;
                    break;
                }
            }
            if (same) return static_cast<Kw>(id);
        }
        at = (at + 1) & (kSlots - 1);
    }
}

std::string_view keyword_text(Kw kw) noexcept {
    auto id = static_cast<std::size_t>(kw);
    return id < std::size(kTexts) ? kTexts[id] : std::string_view();
}

}  // namespace vesk::sql
