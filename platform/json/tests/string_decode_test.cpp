// The string decoder against a plain byte-at-a-time model of the same rules.
//
// The reader decodes strings in 64-byte blocks while enough text remains and byte-wise
// near the end of the text, so every case runs twice: with a long run of white space
// after the document (block path) and without (tail path). Cases put escapes, UTF-8
// sequences, invalid bytes, control characters and the closing quote at every offset
// around the block boundaries.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/detail/scan.hpp"
#include "platform/json/reader.hpp"

namespace vesk::json {
namespace {

// ---- The model -------------------------------------------------------------------

struct Outcome {
    bool ok = false;
    std::string value;  // the decoded text when ok
    std::string error;  // the full error text otherwise
};

std::string at_position(std::string_view text, std::size_t index, std::string_view message) {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < index; ++i)
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    return std::string(message) + " at line " + std::to_string(line) + " column " + std::to_string(index - line_start);
}

int hex_digit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Length of the well-formed UTF-8 sequence at text[i] (a byte of 0x80 or above), or 0.
// Decodes the code point and checks its range, rather than following the byte table.
std::size_t well_formed_length(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t len = 0;
    std::uint32_t cp = 0;
    std::uint32_t min = 0;
    if (lead >= 0xC0 && lead <= 0xDF) {
        len = 2, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        len = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > text.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Reads the string whose opening quote is text[start]; `end_index` is where reading
// stopped (after the closing quote when ok).
Outcome model_string(std::string_view text, std::size_t start, std::size_t& end_index) {
    const std::size_t n = text.size();
    std::size_t i = start + 1;
    bool ill_formed = false;
    Outcome r;
    auto fail = [&](std::size_t index, std::string_view message) {
        r.error = at_position(text, index, message);
        end_index = index;
        return r;
    };
    // Four hex digits: "" when read, else the error (the digits are consumed up to and
    // including a bad one).
    auto hex4 = [&](std::uint32_t& v) -> std::string_view {
        if (n - i < 4) {
            i = n;
            return "EOF while parsing a string";
        }
        v = 0;
        for (int k = 0; k < 4; ++k) {
            const int h = hex_digit(static_cast<unsigned char>(text[i++]));
            if (h < 0) return "invalid escape";
            v = (v << 4) | static_cast<std::uint32_t>(h);
        }
        return {};
    };
    for (;;) {
        if (i == n) return fail(n, "EOF while parsing a string");
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"') {
            ++i;
            if (ill_formed) return fail(i, "invalid unicode code point");
            r.ok = true;
            end_index = i;
            return r;
        }
        if (c == '\\') {
            ++i;
            if (i == n) return fail(n, "EOF while parsing a string");
            const char e = text[i++];
            switch (e) {
                case '"': r.value += '"'; continue;
                case '\\': r.value += '\\'; continue;
                case '/': r.value += '/'; continue;
                case 'b': r.value += '\b'; continue;
                case 'f': r.value += '\f'; continue;
                case 'n': r.value += '\n'; continue;
                case 'r': r.value += '\r'; continue;
                case 't': r.value += '\t'; continue;
                case 'u': break;
                default: return fail(i, "invalid escape");
            }
            std::uint32_t cp = 0;
            if (const std::string_view problem = hex4(cp); !problem.empty()) return fail(i, problem);
            if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(i, "lone trailing surrogate in hex escape");
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                if (i == n) return fail(n, "EOF while parsing a string");
                if (text[i] != '\\') return fail(i + 1, "unexpected end of hex escape");
                ++i;
                if (i == n) return fail(n, "EOF while parsing a string");
                if (text[i] != 'u') return fail(i + 1, "unexpected end of hex escape");
                ++i;
                std::uint32_t low = 0;
                if (const std::string_view problem = hex4(low); !problem.empty()) return fail(i, problem);
                if (low < 0xDC00 || low > 0xDFFF) return fail(i, "lone leading surrogate in hex escape");
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            append_utf8(r.value, cp);
            continue;
        }
        if (c < 0x20) return fail(i + 1, "control character (\\u0000-\\u001F) found while parsing a string");
        if (c >= 0x80) {
            const std::size_t len = well_formed_length(text, i);
            if (len == 0) {
                ill_formed = true;
                r.value += static_cast<char>(c);
                ++i;
            } else {
                r.value.append(text.substr(i, len));
                i += len;
            }
            continue;
        }
        r.value += static_cast<char>(c);
        ++i;
    }
}

// The whole document `text` = one string and white space.
Outcome model_document(std::string_view text) {
    std::size_t end = 0;
    Outcome r = model_string(text, 0, end);
    if (!r.ok) return r;
    while (end < text.size() && (text[end] == ' ' || text[end] == '\n' || text[end] == '\t' || text[end] == '\r')) ++end;
    if (end < text.size()) {
        r.ok = false;
        r.error = at_position(text, end + 1, "trailing characters");
    }
    return r;
}

// ---- Checks ----------------------------------------------------------------------

const char* blocks_name(detail::StringBlocks blocks) {
    switch (blocks) {
        case detail::StringBlocks::Baseline: return "baseline blocks";
        case detail::StringBlocks::Avx2: return "AVX2 blocks";
    }
    return "?";
}

// The block loops this processor has (the baseline one always).
std::vector<detail::StringBlocks> available_blocks() {
    std::vector<detail::StringBlocks> out;
    for (auto b : {detail::StringBlocks::Baseline, detail::StringBlocks::Avx2})
        if (detail::string_blocks_supported(b)) out.push_back(b);
    return out;
}

// Puts back the block loop the reader chose when a test switched it.
class StringDecode : public ::testing::Test {
protected:
    void TearDown() override { detail::use_string_blocks(chosen_); }
    detail::StringBlocks chosen_ = detail::string_blocks();
};

void expect_like_model_once(const std::string& body);

// Reads `body` as a string value and as an object key, with each block loop this
// processor has, with and without room for the block path, and compares all with the
// model.
void expect_like_model(const std::string& body) {
    for (const detail::StringBlocks blocks : available_blocks()) {
        ASSERT_TRUE(detail::use_string_blocks(blocks));
        SCOPED_TRACE(blocks_name(blocks));
        expect_like_model_once(body);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

void expect_like_model_once(const std::string& body) {
    for (const std::size_t padding : {std::size_t{0}, std::size_t{200}}) {
        const std::string text = "\"" + body + std::string(padding, ' ');
        const Outcome want = model_document(text);
        auto got = parse_value(text);
        if (want.ok) {
            ASSERT_TRUE(got.ok()) << "body: " << body << "\nerror: " << got.error();
            ASSERT_TRUE(got->is_string());
            ASSERT_EQ(got->as_string(), want.value) << "body: " << body;
        } else {
            ASSERT_FALSE(got.ok()) << "body: " << body;
            ASSERT_EQ(got.error(), want.error) << "body: " << body << " padding " << padding;
        }
        // The same text as an object key (read as a view of the decode buffer).
        const std::string key_text = "{\"" + body + ":1}" + std::string(padding, ' ');
        std::size_t end = 0;
        const Outcome inner = model_string(key_text, 1, end);
        auto key = parse_value(key_text);
        if (!inner.ok) {
            ASSERT_FALSE(key.ok()) << "key: " << body;
            ASSERT_EQ(key.error(), inner.error) << "key: " << body << " padding " << padding;
        } else if (end == 2 + body.size()) {
            ASSERT_TRUE(key.ok()) << "key: " << body << "\nerror: " << key.error();
            ASSERT_EQ(key->as_object()[0].key, inner.value) << "key: " << body;
        }
    }
}

std::string plain(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

// Pieces that each take a look from the decoder.
const std::vector<std::string>& interesting_pieces() {
    static const std::vector<std::string> pieces = {
        // escapes, valid
        "\\n", "\\\"", "\\\\", "\\/", "\\b", "\\f", "\\r", "\\t", "\\u0041", "\\u00e9", "\\u20AC", "\\uD83D\\uDE00",
        "\\u0000", "\\\\\\\\", "\\\\n",
        // escapes, invalid
        "\\q", "\\u12G4", "\\uDC00", "\\uD800x", "\\uD800\\n", "\\uD800\\u0041", "\\U0041", "\\ ",
        "\\\xC3\xA9", "\\\x01", "\\\x7F", "\\\xEE", "\\\xDC",  // a letter of 0x80 and above ("n" and "\\" + 0x80)
        // UTF-8, well-formed
        "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF", "\xED\x9F\xBF",
        // UTF-8, ill-formed: lone continuation, cut short, overlong, surrogate, too high, bad lead
        "\x80", "\xBF", "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80", "\xFF", "\xC3\x41",
        // control characters
        "\x01", "\x1F", "\t", "\n", std::string("\0", 1),
    };
    return pieces;
}

TEST_F(StringDecode, EveryLengthWithAnEscapeAtEveryPosition) {
    for (std::size_t len = 0; len <= 70; ++len) {
        expect_like_model(plain(len) + "\"");
        for (std::size_t at = 0; at < len; ++at)
            for (const char* esc : {"\\n", "\\\"", "\\\\", "\\u00e9"}) {
                std::string body = plain(len);
                body.replace(at, 1, esc);
                expect_like_model(body + "\"");
            }
    }
}

TEST_F(StringDecode, EveryPieceAtEveryOffsetOfTheFirstBlocks) {
    // The decoder's blocks start at the first byte that needs a look: here the
    // leading escape. The piece then lands at every offset of the first two blocks,
    // including a backslash in a block's last byte with its letter in the next block.
    for (const std::string& piece : interesting_pieces())
        for (std::size_t gap = 0; gap <= 140; ++gap) {
            expect_like_model("ab\\n" + plain(gap) + piece + "tail\"");
            expect_like_model("\\t" + plain(gap) + piece + "\"");  // the piece just before the quote
            expect_like_model("\\t" + plain(gap) + piece);         // no closing quote
        }
}

TEST_F(StringDecode, BackslashRunsOfEveryLengthAtEveryOffset) {
    // In a run of backslashes every second one starts an escape; an odd run escapes
    // the byte after it.
    for (std::size_t run = 1; run <= 9; ++run)
        for (const char* after : {"n", "\"", "x", "u0041"})
            for (std::size_t gap = 0; gap <= 130; gap += (gap < 70 ? 1 : 7)) {
                const std::string body = "\\t" + plain(gap) + std::string(run, '\\') + after + plain(5) + "\"";
                expect_like_model(body);
                if (HasFatalFailure()) return;
            }
}

TEST_F(StringDecode, EveryBlockLoopThisProcessorHasIsUsed) {
    // The baseline loop is always there; which others run depends on the processor.
    const std::vector<detail::StringBlocks> blocks = available_blocks();
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.front(), detail::StringBlocks::Baseline);
    EXPECT_EQ(chosen_, blocks.back());  // the best is chosen
    for (const detail::StringBlocks b : blocks) {
        ASSERT_TRUE(detail::use_string_blocks(b));
        EXPECT_EQ(detail::string_blocks(), b);
    }
    std::cout << "[          ] block loops tested:";
    for (const detail::StringBlocks b : blocks) std::cout << " " << blocks_name(b) << ";";
    std::cout << "\n";
}

TEST_F(StringDecode, ManyEscapesInOneBlock) {
    // Consecutive escapes shift the rest of a block once each; runs of every length
    // across the block boundary.
    for (std::size_t run = 1; run <= 80; ++run)
        for (std::size_t lead = 0; lead <= 3; ++lead) {
            std::string body = "\\n" + plain(lead);
            for (std::size_t i = 0; i < run; ++i) body += (i % 3 == 0) ? "\\\"" : (i % 3 == 1 ? "\\n" : "x\\t");
            expect_like_model(body + plain(70) + "\"");
            expect_like_model(body + "\xC3\xA9" + "\\\\\"");
        }
}

TEST_F(StringDecode, InvalidUtf8AtEveryPositionOfABlock) {
    for (const char* bad : {"\xFF", "\x80", "\xC3", "\xE2\x82", "\xED\xA0\x80"})
        for (std::size_t at = 0; at < 140; ++at) {
            std::string body = "\\n" + plain(150);
            body.replace(2 + at, 1, bad);
            expect_like_model(body + "\"");
            // A later error in text order still wins over the ill-formed byte.
            expect_like_model(body + "\\q\"");
            expect_like_model(body + "\x01\"");
        }
}

TEST_F(StringDecode, RandomStringsMatchTheModel) {
    std::mt19937 rng(20240611);
    const auto& pieces = interesting_pieces();
    for (int round = 0; round < 4000; ++round) {
        std::string body;
        const int parts = static_cast<int>(rng() % 40);
        for (int i = 0; i < parts; ++i) {
            const unsigned pick = rng() % 10;
            if (pick < 6) body += plain(rng() % 40);
            else if (pick < 9) body += pieces[rng() % 15];  // mostly valid escapes
            else body += pieces[rng() % pieces.size()];
        }
        if (rng() % 8 != 0) body += "\"";
        expect_like_model(body);
        if (HasFatalFailure()) return;
    }
}

TEST_F(StringDecode, BlockMasksAgreeWithTheByteRule) {
    // The decoder runs the AVX2 masks where the processor has them and the baseline
    // ones elsewhere; the tests above go through one of them, so both are checked
    // here against the rule, with every byte value at every position.
    auto rule = [](const unsigned char* b) {
        std::uint64_t m = 0;
        for (int i = 0; i < 64; ++i)
            if (b[i] == '"' || b[i] == '\\' || b[i] < 0x20 || b[i] >= 0x80) m |= std::uint64_t{1} << i;
        return m;
    };
#if defined(VESK_JSON_AVX2_BLOCKS)
    const bool avx2 = __builtin_cpu_supports("avx2");
#endif
    std::mt19937 rng(99);
    unsigned char block[64];
    for (int round = 0; round < 64 * 256 + 2000; ++round) {
        if (round < 64 * 256) {
            std::memset(block, 'a', sizeof block);
            block[round / 256] = static_cast<unsigned char>(round % 256);
        } else {
            for (unsigned char& b : block) b = static_cast<unsigned char>(rng() % 4 == 0 ? rng() % 256 : 'a' + rng() % 26);
        }
        const char* p = reinterpret_cast<const char*>(block);
        ASSERT_EQ(detail::BaselineBlocks::special_mask(p), rule(block)) << round;
#if defined(VESK_JSON_AVX2_BLOCKS)
        if (avx2) {
            ASSERT_EQ(detail::Avx2Blocks::special_mask(p), rule(block)) << round;
        }
#endif
    }
}

TEST_F(StringDecode, LongStringsWithFrequentEscapes) {
    // Request-shaped text: lines of SQL with quotes and accents, long enough that the
    // decode buffer grows several times.
    std::string sql;
    for (int i = 0; i < 4000; ++i) sql += "    cast(col_" + std::to_string(i) + " as varchar) as \"c\" -- \xC3\xA9\n";
    std::string text = "\"";
    for (char c : sql) {
        if (c == '\n') text += "\\n";
        else if (c == '"') text += "\\\"";
        else text += c;
    }
    text += "\"";
    for (const detail::StringBlocks blocks : available_blocks()) {
        ASSERT_TRUE(detail::use_string_blocks(blocks));
        auto got = parse_value(text + std::string(300, ' '));
        ASSERT_TRUE(got.ok()) << got.error();
        EXPECT_EQ(got->as_string(), sql) << blocks_name(blocks);
    }
}

}  // namespace
}  // namespace vesk::json
