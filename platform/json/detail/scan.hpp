#pragma once
// Byte scanners for the string fast paths of the reader and the writer. Both look at
// 16 bytes at a time where SSE2 is available (every x86-64 machine) and fall back to
// a byte loop elsewhere and for the tail.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesk::json::detail {

// The bytes of a 64-byte block of string text that need a look, one bit per byte (bit i
// for byte i): backslashes apart from the rest, since most of them start a one-letter
// escape that the decoder handles without leaving the block.
struct BlockMasks {
    std::uint64_t backslash;  // '\\'
    std::uint64_t other;      // '"', a control character below 0x20, or 0x80 and above
};

inline BlockMasks block_masks(const char* p) noexcept {
    BlockMasks m{0, 0};
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    auto lane = [&](int k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        // Signed compare: bytes below 0x20 and bytes of 0x80 and above are both "less".
        const __m128i other = _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmplt_epi8(x, space));
        const auto bs = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, backslash)));
        const auto ot = static_cast<std::uint32_t>(_mm_movemask_epi8(other));
        m.backslash |= std::uint64_t{bs} << (16 * k);
        m.other |= std::uint64_t{ot} << (16 * k);
    };
    lane(0);
    lane(1);
    lane(2);
    lane(3);
#else
    for (int i = 0; i < 64; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c == '\\') m.backslash |= std::uint64_t{1} << i;
        else if (c == '"' || c < 0x20 || c >= 0x80) m.other |= std::uint64_t{1} << i;
    }
#endif
    return m;
}

// First byte in [p, end) that ends the plain run of a JSON string being read: a double
// quote, a backslash, a control character below 0x20, or any byte of 0x80 and above
// (which the reader validates as UTF-8). Returns end when there is none.
inline const char* find_string_special(const char* p, const char* end) noexcept {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Signed compare: bytes below 0x20 and bytes of 0x80 and above are both "less".
        const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)),
                                       _mm_cmplt_epi8(x, space));
        const int mask = _mm_movemask_epi8(m);
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) return p;
    }
    return end;
}

// First byte in [p, end) that the writer must escape: a double quote, a backslash or a
// control character below 0x20. Returns end when there is none.
inline const char* find_escape_needed(const char* p, const char* end) noexcept {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i limit = _mm_set1_epi8(0x1F);
    while (end - p >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Unsigned x <= 0x1F exactly when max(x, 0x1F) == 0x1F.
        const __m128i ctl = _mm_cmpeq_epi8(_mm_max_epu8(x, limit), limit);
        const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)), ctl);
        const int mask = _mm_movemask_epi8(m);
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20) return p;
    }
    return end;
}

}  // namespace vesk::json::detail
