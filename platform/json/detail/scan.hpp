#pragma once
// Byte scanners for the string fast paths of the reader and the writer. They look at
// 16 bytes at a time where SSE2 is available (every x86-64 machine), or 64 for the
// decoder's blocks, and fall back to a byte loop elsewhere and for the tail.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The decoder's AVX2 blocks, chosen at run time: x86-64 with GCC or Clang.
#if defined(__x86_64__) && defined(__GNUC__)
#define VESK_JSON_AVX2_BLOCKS 1
#include <immintrin.h>
#endif

namespace vesk::json::detail {

// The block loops the reader can decode escaped strings with: the baseline one and one
// for AVX2. The processor's best is chosen on first use; tests switch between those
// the processor has.
enum class StringBlocks : std::uint8_t { Baseline, Avx2 };
bool string_blocks_supported(StringBlocks blocks) noexcept;
StringBlocks string_blocks() noexcept;
// Switches to `blocks` when the processor has it; only while no string is being read.
bool use_string_blocks(StringBlocks blocks) noexcept;

// A byte that ends the plain run of a JSON string being read: a double quote, a
// backslash, a control character below 0x20, or any byte of 0x80 and above (which the
// reader validates as UTF-8).
inline bool is_string_special(unsigned char c) noexcept { return c == '"' || c == '\\' || c < 0x20 || c >= 0x80; }

#if defined(__SSE2__)
// is_string_special for 16 bytes at once: 0xFF where it holds, 0 elsewhere.
inline __m128i string_special_16(__m128i x) noexcept {
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    // Signed compare: bytes below 0x20 and bytes of 0x80 and above are both "less".
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)), _mm_cmplt_epi8(x, space));
}
#endif

// The bytes of a 64-byte block of string text that need a look from the decoder, one
// bit per byte (bit i for byte i): a double quote, a backslash, a control character
// below 0x20, or a byte of 0x80 and above. Two versions: the baseline one (SSE2 on
// x86-64, a byte loop elsewhere) and, on x86-64, one for processors with AVX2, which
// the decoder picks at run time.
struct BaselineBlocks {
    static void copy(char* to, const char* from) noexcept { std::memcpy(to, from, 64); }
    static std::uint64_t special_mask(const char* p) noexcept {
        std::uint64_t m = 0;
#if defined(__SSE2__)
        for (int k = 0; k < 4; ++k) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            m |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(string_special_16(x)))} << (16 * k);
        }
#else
        for (int i = 0; i < 64; ++i) {
            if (is_string_special(static_cast<unsigned char>(p[i]))) m |= std::uint64_t{1} << i;
        }
#endif
        return m;
    }
};

#if defined(VESK_JSON_AVX2_BLOCKS)
struct Avx2Blocks {
    // Two 32-byte moves (the compiler copies 64 bytes in 16-byte pieces by default).
    [[gnu::target("avx2")]] static void copy(char* to, const char* from) noexcept {
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), lo);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), hi);
    }
    [[gnu::target("avx2")]] static std::uint64_t special_mask(const char* p) noexcept {
        return std::uint64_t{special_mask_32(p)} | std::uint64_t{special_mask_32(p + 32)} << 32;
    }
    // is_string_special for 32 bytes, one bit per byte.
    [[gnu::target("avx2")]] static std::uint32_t special_mask_32(const char* p) noexcept {
        const __m256i quote = _mm256_set1_epi8('"');
        const __m256i backslash = _mm256_set1_epi8('\\');
        const __m256i space = _mm256_set1_epi8(0x20);
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        // Signed compare: bytes below 0x20 and bytes of 0x80 and above are both "less".
        const __m256i special =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(x, quote), _mm256_cmpeq_epi8(x, backslash)),
                            _mm256_cmpgt_epi8(space, x));
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(special));
    }
};
#endif

// First byte in [p, end) that is_string_special; end when there is none.
inline const char* find_string_special(const char* p, const char* end) noexcept {
#if defined(__SSE2__)
    while (end - p >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(string_special_16(x));
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        if (is_string_special(static_cast<unsigned char>(*p))) return p;
    }
    return end;
}

#if defined(__SSE2__)
// The bytes of 16 that the writer must escape (see find_escape_needed), one bit per byte.
inline unsigned escape_needed_mask_16(__m128i x) noexcept {
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i limit = _mm_set1_epi8(0x1F);
    // Unsigned x <= 0x1F exactly when max(x, 0x1F) == 0x1F.
    const __m128i ctl = _mm_cmpeq_epi8(_mm_max_epu8(x, limit), limit);
    const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)), ctl);
    return static_cast<unsigned>(_mm_movemask_epi8(m));
}
#endif

// The bytes of the eight in `x` that the writer must escape: a byte's high bit is set
// in the mask when it needs escaping. Borrows only run upwards, so the lowest set bit
// is exact (a higher one may be set by a borrow).
inline std::uint64_t escape_needed_mask_8(std::uint64_t x) noexcept {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    const std::uint64_t q = x ^ (ones * '"');
    const std::uint64_t b = x ^ (ones * '\\');
    return (((q - ones) & ~q) | ((b - ones) & ~b) | ((x - ones * 0x20) & ~x)) & highs;
}

// First byte in [p, end) that the writer must escape: a double quote, a backslash or a
// control character below 0x20. Returns end when there is none.
inline const char* find_escape_needed(const char* p, const char* end) noexcept {
#if defined(__SSE2__)
    while (end - p >= 16) {
        const unsigned mask = escape_needed_mask_16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        if (mask != 0) return p + __builtin_ctz(mask);
        p += 16;
    }
#endif
    // The rest eight bytes to a word.
    while (end - p >= 8) {
        std::uint64_t x;
        std::memcpy(&x, p, 8);
        const std::uint64_t m = escape_needed_mask_8(x);
        if (m != 0) return p + (__builtin_ctzll(m) >> 3);
        p += 8;
    }
    for (; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20) return p;
    }
    return end;
}

}  // namespace vesk::json::detail
