#include "platform/json/reader.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/json/detail/scan.hpp"

namespace vesk::json {

namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte each one-letter escape stands for; 0 for every other letter.
struct SimpleEscapes {
    char decoded[256];
    constexpr SimpleEscapes() : decoded{} {
        decoded[static_cast<unsigned char>('"')] = '"';
        decoded[static_cast<unsigned char>('\\')] = '\\';
        decoded[static_cast<unsigned char>('/')] = '/';
        decoded[static_cast<unsigned char>('b')] = '\b';
        decoded[static_cast<unsigned char>('f')] = '\f';
        decoded[static_cast<unsigned char>('n')] = '\n';
        decoded[static_cast<unsigned char>('r')] = '\r';
        decoded[static_cast<unsigned char>('t')] = '\t';
    }
};
constexpr SimpleEscapes kSimpleEscapes;

// Writes the UTF-8 form of a scalar value at w; returns its length (1 to 4).
std::size_t encode_utf8(char* w, std::uint32_t cp) {
    if (cp < 0x80) {
        w[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        w[0] = static_cast<char>(0xC0 | (cp >> 6));
        w[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        w[0] = static_cast<char>(0xE0 | (cp >> 12));
        w[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        w[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    w[0] = static_cast<char>(0xF0 | (cp >> 18));
    w[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    w[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    w[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// Length of the well-formed UTF-8 sequence at p (whose first byte is 0x80 or above),
// or 0 when it is ill-formed (overlong, surrogate, above U+10FFFF, cut short).
std::size_t utf8_sequence(const char* p, const char* end) noexcept {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    const std::size_t avail = static_cast<std::size_t>(end - p);
    const unsigned c = u[0];
    auto cont = [&](std::size_t i, unsigned lo, unsigned hi) { return i < avail && u[i] >= lo && u[i] <= hi; };
    if (c >= 0xC2 && c <= 0xDF) return cont(1, 0x80, 0xBF) ? 2 : 0;
    if (c == 0xE0) return cont(1, 0xA0, 0xBF) && cont(2, 0x80, 0xBF) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1, 0x80, 0xBF) && cont(2, 0x80, 0xBF) ? 3 : 0;
    if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2, 0x80, 0xBF) ? 3 : 0;
    if (c == 0xF0) return cont(1, 0x90, 0xBF) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3) return cont(1, 0x80, 0xBF) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
    if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
    return 0;
}

// A hash index over the keys of one object being built (members [0, count) of a
// buffer), used once the object grows past a few members, so that repeated-key
// detection stays linear in the object size.
class KeyIndex {
public:
    static constexpr std::size_t kLinearLimit = 16;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // Index of the member with `key` among the first `count`, or npos.
    std::size_t find(const Member* members, std::size_t count, std::string_view key) {
        if (count <= kLinearLimit && slots_.empty()) {
            for (std::size_t i = 0; i < count; ++i)
                if (same_key(members[i].key, key)) return i;
            return npos;
        }
        if (slots_.empty()) rebuild(members, count, 64);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t s = hash(key) & mask;; s = (s + 1) & mask) {
            const std::uint32_t v = slots_[s];
            if (v == 0) return npos;
            if (same_key(members[v - 1].key, key)) return v - 1;
        }
    }

    // Records that member `count - 1` (just appended) carries its key.
    void added(const Member* members, std::size_t count) {
        if (slots_.empty()) return;
        if ((count + 1) * 2 > slots_.size()) {
            rebuild(members, count, slots_.size() * 2);
            return;
        }
        insert(members[count - 1].key, count - 1);
    }

private:
    // The lengths and the first bytes first: the keys of one object mostly differ
    // there, and then no call to memcmp is needed.
    static bool same_key(std::string_view a, std::string_view b) noexcept {
        return a.size() == b.size() && (a.empty() || (a[0] == b[0] && std::memcmp(a.data(), b.data(), a.size()) == 0));
    }
    static std::size_t hash(std::string_view s) noexcept {
        std::uint64_t h = 1469598103934665603ull;
        for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
    void insert(std::string_view key, std::size_t i) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t s = hash(key) & mask;
        while (slots_[s] != 0) s = (s + 1) & mask;
        slots_[s] = static_cast<std::uint32_t>(i + 1);
    }
    void rebuild(const Member* members, std::size_t count, std::size_t capacity) {
        while (capacity < (count + 1) * 2) capacity *= 2;
        slots_.assign(capacity, 0);
        for (std::size_t i = 0; i < count; ++i) insert(members[i].key, i);
    }

    std::vector<std::uint32_t> slots_;
};

}  // namespace

TextPosition position_of_index(std::string_view text, std::size_t index) noexcept {
    index = std::min(index, text.size());
    std::size_t line = 1;
    std::size_t line_start = 0;
    const char* base = text.data();
    const char* p = base;
    const char* stop = base + index;
    while (p < stop) {
        const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(stop - p));
        if (!nl) break;
        ++line;
        p = static_cast<const char*>(nl) + 1;
        line_start = static_cast<std::size_t>(p - base);
    }
    return TextPosition{line, index - line_start};
}

// ---- Errors -------------------------------------------------------------------

void Reader::set_error(std::string message, std::size_t index) {
    if (failed_) return;
    failed_ = true;
    positioned_ = true;
    error_index_ = index;
    message_ = std::move(message);
}

bool Reader::fail_at_peek(std::string_view message) {
    const std::size_t size = static_cast<std::size_t>(end_ - begin_);
    set_error(std::string(message), std::min(size, offset() + 1));
    return false;
}

bool Reader::fail_at_current(std::string_view message) {
    set_error(std::string(message), offset());
    return false;
}

bool Reader::fail_value(std::string message) {
    set_error(std::move(message), offset());
    return false;
}

bool Reader::fail_deferred(std::string message) {
    if (failed_) return false;
    failed_ = true;
    positioned_ = false;
    message_ = std::move(message);
    return false;
}

void Reader::stamp() noexcept {
    if (failed_ && !positioned_) {
        positioned_ = true;
        error_index_ = offset();
    }
}

std::string Reader::error_text() const {
    const std::size_t index = positioned_ ? error_index_ : offset();
    const TextPosition pos =
        position_of_index(std::string_view(begin_, static_cast<std::size_t>(end_ - begin_)), index);
    std::string out = message_;
    out += " at line ";
    out += std::to_string(pos.line);
    out += " column ";
    out += std::to_string(pos.column);
    return out;
}

Error Reader::take_error() { return make_error(error_text()); }

// ---- Structure ----------------------------------------------------------------

bool Reader::enter() {
    if (level_ + 1 >= kNestingLimit) return fail_at_peek(msg::recursion_limit);
    ++p_;
    ++level_;
    first_[level_] = true;
    return true;
}

bool Reader::begin_record(std::string_view record_name, Form& form) {
    skip_ws();
    if (at_end()) return fail_at_peek(msg::eof_value);
    if (*p_ == '{') {
        form = Form::Object;
        return enter();
    }
    if (*p_ == '[') {
        form = Form::Array;
        return enter();
    }
    std::string expected = "struct ";
    expected += record_name;
    return invalid_type_here(expected);
}

bool Reader::begin_array(std::string_view expected) {
    skip_ws();
    if (at_end()) return fail_at_peek(msg::eof_value);
    if (*p_ == '[') return enter();
    return invalid_type_here(expected);
}

bool Reader::begin_object(std::string_view expected) {
    skip_ws();
    if (at_end()) return fail_at_peek(msg::eof_value);
    if (*p_ == '{') return enter();
    return invalid_type_here(expected);
}

bool Reader::next_element(bool& more) {
    skip_ws();
    if (at_end()) return fail_at_peek(msg::eof_list);
    if (*p_ == ']') {
        more = false;
        return true;
    }
    if (first_[level_]) {
        first_[level_] = false;
        more = true;
        return true;
    }
    if (*p_ != ',') return fail_at_peek(msg::expected_list_comma_or_end);
    ++p_;
    skip_ws();
    if (at_end()) return fail_at_peek(msg::eof_value);
    if (*p_ == ']') return fail_at_peek(msg::trailing_comma);
    more = true;
    return true;
}

inline bool Reader::plain_string(std::string_view& text) noexcept {
    const char* q = detail::find_string_special(p_, end_);
    if (q == end_ || *q != '"') return false;
    text = std::string_view(p_, static_cast<std::size_t>(q - p_));
    p_ = q + 1;
    return true;
}

bool Reader::parse_key(std::string_view& key) {
    ++p_;  // the opening quote
    std::string unused;
    return parse_string(unused, key, true);
}

bool Reader::next_key(std::string_view& key, bool& more) {
    skip_ws();
    if (at_end()) return fail_at_peek(msg::eof_object);
    if (*p_ == '}') {
        more = false;
        return true;
    }
    if (first_[level_]) {
        first_[level_] = false;
    } else {
        if (*p_ != ',') return fail_at_peek(msg::expected_object_comma_or_end);
        ++p_;
        skip_ws();
        if (at_end()) return fail_at_peek(msg::eof_value);
    }
    if (*p_ == '"') {
        more = true;
        ++p_;
        if (plain_string(key)) return true;
        std::string unused;
        return parse_string(unused, key, true);
    }
    if (*p_ == '}') return fail_at_peek(msg::trailing_comma);
    return fail_at_peek(msg::key_must_be_string);
}

bool Reader::begin_member() {
    skip_ws();
    if (at_end()) return fail_at_peek(msg::eof_object);
    if (*p_ != ':') return fail_at_peek(msg::expected_colon);
    ++p_;
    return true;
}

bool Reader::end_array(bool ok) {
    --level_;
    skip_ws();
    if (!at_end() && *p_ == ']') {
        ++p_;
        if (ok) return true;
    } else if (!at_end() && *p_ == ',') {
        ++p_;
        skip_ws();
        if (ok) return fail_at_peek(!at_end() && *p_ == ']' ? msg::trailing_comma : msg::trailing_characters);
    } else if (ok) {
        return fail_at_peek(at_end() ? msg::eof_list : msg::trailing_characters);
    }
    stamp();
    return false;
}

bool Reader::end_object(bool ok) {
    --level_;
    skip_ws();
    if (!at_end() && *p_ == '}') {
        ++p_;
        if (ok) return true;
    } else if (ok) {
        if (at_end()) return fail_at_peek(msg::eof_object);
        return fail_at_peek(*p_ == ',' ? msg::trailing_comma : msg::trailing_characters);
    }
    stamp();
    return false;
}

bool Reader::finish() {
    if (failed_) {
        stamp();
        return false;
    }
    skip_ws();
    if (!at_end()) return fail_at_peek(msg::trailing_characters);
    return true;
}

// ---- Scalars ------------------------------------------------------------------

bool Reader::parse_ident(const char* rest) {
    for (; *rest; ++rest) {
        if (at_end()) return fail_at_current(msg::eof_value);
        if (*p_ != *rest) {
            ++p_;
            return fail_at_current(msg::expected_ident);
        }
        ++p_;
    }
    return true;
}

bool Reader::invalid_type_here(std::string_view expected) {
    // The value is consumed (a scalar) or looked at (an array or object) so that the
    // error can say what was found; a malformed value reports its own error instead.
    std::string found;
    switch (*p_) {
        case 'n':
            ++p_;
            if (!parse_ident("ull")) return false;
            found = kDescribeNull;
            break;
        case 't':
            ++p_;
            if (!parse_ident("rue")) return false;
            found = describe_bool(true);
            break;
        case 'f':
            ++p_;
            if (!parse_ident("alse")) return false;
            found = describe_bool(false);
            break;
        case '-':
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9': {
            Number n;
            if (!parse_number(n)) return false;
            found = describe_number(n);
            break;
        }
        case '"': {
            ++p_;
            std::string_view text;
            std::string unused;
            if (!parse_string(unused, text, true)) return false;
            found = describe_string(text);
            break;
        }
        case '[':
            return fail_at_peek(invalid_type(kDescribeSequence, expected));
        case '{':
            return fail_at_peek(invalid_type(kDescribeMap, expected));
        default:
            return fail_at_peek(msg::expected_value);
    }
    return fail_value(invalid_type(found, expected));
}

bool Reader::read_string(std::string& out) {
    skip_ws();
    if (at_end()) return fail_at_peek(msg::eof_value);
    if (*p_ != '"') return invalid_type_here(expect::string);
    ++p_;
    std::string_view text;
    if (plain_string(text)) {
        // Most strings are read into an empty one, which takes them by the shorter path
        // of an append.
        if (out.empty()) out.append(text);
        else out.assign(text);
        return true;
    }
    return parse_string(out, text, false);
}

bool Reader::read_bool(bool& out) {
    skip_ws();
    if (at_end()) return fail_at_peek(msg::eof_value);
    if (*p_ == 't') {
        ++p_;
        out = true;
        return parse_ident("rue");
    }
    if (*p_ == 'f') {
        ++p_;
        out = false;
        return parse_ident("alse");
    }
    return invalid_type_here(expect::boolean);
}

bool Reader::read_number(Number& out, std::string_view expected) {
    skip_ws();
    if (at_end()) return fail_at_peek(msg::eof_value);
    if (*p_ == '-' || is_digit(*p_)) return parse_number(out);
    return invalid_type_here(expected);
}

bool Reader::read_null(bool& was_null) {
    skip_ws();
    if (!at_end() && *p_ == 'n') {
        ++p_;
        was_null = true;
        return parse_ident("ull");
    }
    was_null = false;
    return true;
}

bool Reader::parse_number(Number& out) {
    const char* start = p_;
    bool negative = false;
    if (*p_ == '-') {
        negative = true;
        ++p_;
        if (at_end()) return fail_at_current(msg::eof_value);
    }
    std::uint64_t significand = 0;
    bool overflow = false;
    if (*p_ == '0') {
        ++p_;
        if (!at_end() && is_digit(*p_)) return fail_at_peek(msg::invalid_number);
    } else if (*p_ >= '1' && *p_ <= '9') {
        while (!at_end() && is_digit(*p_)) {
            const auto d = static_cast<std::uint64_t>(*p_ - '0');
            if (significand > (std::numeric_limits<std::uint64_t>::max() - d) / 10) overflow = true;
            else if (!overflow) significand = significand * 10 + d;
            ++p_;
        }
    } else {
        ++p_;
        return fail_at_current(msg::invalid_number);
    }
    bool is_float = false;
    if (!at_end() && *p_ == '.') {
        is_float = true;
        ++p_;
        if (at_end()) return fail_at_peek(msg::eof_value);
        if (!is_digit(*p_)) return fail_at_peek(msg::invalid_number);
        while (!at_end() && is_digit(*p_)) ++p_;
    }
    if (!at_end() && (*p_ == 'e' || *p_ == 'E')) {
        is_float = true;
        ++p_;
        if (!at_end() && (*p_ == '+' || *p_ == '-')) ++p_;
        if (at_end()) return fail_at_current(msg::eof_value);
        if (!is_digit(*p_)) {
            ++p_;
            return fail_at_current(msg::invalid_number);
        }
        while (!at_end() && is_digit(*p_)) ++p_;
    }
    if (!is_float && !overflow) {
        if (!negative) {
            out = Number::from_u64(significand);
            return true;
        }
        if (significand == 0) {
            out = Number::from_f64(-0.0);
            return true;
        }
        if (significand <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
            out.kind = Number::Kind::Int;
            out.i = static_cast<std::int64_t>(0 - significand);
            return true;
        }
    }
    double v = 0;
    const auto res = std::from_chars(start, p_, v);
    if (res.ec == std::errc() && res.ptr == p_) {
        out = Number::from_f64(v);
        return true;
    }
    return number_out_of_range_or_zero(start, out);
}

// from_chars refused a well-formed number as out of range: it either overflows (an
// error) or underflows (read as zero of its sign). Which one follows from the decimal
// exponent of its leading significant digit.
bool Reader::number_out_of_range_or_zero(const char* start, Number& out) {
    const char* q = start;
    const bool negative = *q == '-';
    if (negative) ++q;
    long long lead = 0;
    bool found = false;
    long long int_digits = 0;
    while (q < p_ && is_digit(*q)) {
        if (!found && *q != '0') {
            found = true;
        }
        if (found) ++int_digits;
        ++q;
    }
    if (found) lead = int_digits - 1;
    if (q < p_ && *q == '.') {
        ++q;
        long long zeros = 0;
        while (q < p_ && is_digit(*q)) {
            if (!found) {
                if (*q == '0') ++zeros;
                else {
                    found = true;
                    lead = -(zeros + 1);
                }
            }
            ++q;
        }
    }
    long long exponent = 0;
    if (q < p_ && (*q == 'e' || *q == 'E')) {
        ++q;
        bool neg_exp = false;
        if (*q == '+' || *q == '-') neg_exp = *q++ == '-';
        while (q < p_) {
            if (exponent < 1000000000) exponent = exponent * 10 + (*q - '0');
            ++q;
        }
        if (neg_exp) exponent = -exponent;
    }
    if (found && lead + exponent >= 0) return fail_at_current(msg::number_out_of_range);
    out = Number::from_f64(negative ? -0.0 : 0.0);
    return true;
}

bool Reader::parse_hex4(std::uint32_t& v) {
    if (end_ - p_ < 4) {
        p_ = end_;
        return fail_at_current(msg::eof_string);
    }
    v = 0;
    for (int i = 0; i < 4; ++i) {
        const int h = hex_value(*p_++);
        if (h < 0) return fail_at_current(msg::invalid_escape);
        v = (v << 4) | static_cast<std::uint32_t>(h);
    }
    return true;
}

void Reader::reserve_decoded(std::size_t needed) {
    if (needed <= decode_capacity_) return;
    std::size_t cap = decode_capacity_ ? decode_capacity_ : 4096;
    while (cap < needed) cap *= 2;
    std::unique_ptr<char[]> grown(new char[cap]);
    if (decoded_) std::memcpy(grown.get(), decoded_.get(), decode_capacity_);
    decoded_ = std::move(grown);
    decode_capacity_ = cap;
}

// After a backslash: decodes one escape, writing at most 4 bytes at decoded_ + len
// (the caller reserved them).
bool Reader::parse_escape(std::size_t& len) {
    if (at_end()) return fail_at_current(msg::eof_string);
    char* w = decoded_.get() + len;
    const char e = *p_++;
    switch (e) {
        case '"': *w = '"'; ++len; return true;
        case '\\': *w = '\\'; ++len; return true;
        case '/': *w = '/'; ++len; return true;
        case 'b': *w = '\b'; ++len; return true;
        case 'f': *w = '\f'; ++len; return true;
        case 'n': *w = '\n'; ++len; return true;
        case 'r': *w = '\r'; ++len; return true;
        case 't': *w = '\t'; ++len; return true;
        case 'u': break;
        default: return fail_at_current(msg::invalid_escape);
    }
    std::uint32_t cp = 0;
    if (!parse_hex4(cp)) return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_at_current(msg::lone_trailing_surrogate);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (at_end()) return fail_at_current(msg::eof_string);
        if (*p_ != '\\') {
            ++p_;
            return fail_at_current(msg::unexpected_end_of_hex_escape);
        }
        ++p_;
        if (at_end()) return fail_at_current(msg::eof_string);
        if (*p_ != 'u') {
            ++p_;
            return fail_at_current(msg::unexpected_end_of_hex_escape);
        }
        ++p_;
        std::uint32_t low = 0;
        if (!parse_hex4(low)) return false;
        if (low < 0xDC00 || low > 0xDFFF) return fail_at_current(msg::lone_leading_surrogate);
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    len += encode_utf8(w, cp);
    return true;
}

bool Reader::parse_string(std::string& out, std::string_view& view, bool as_view) {
    // A plain run first: most strings have no escape and end up as one copy (or a view).
    const char* start = p_;
    bool ill_formed = false;
    for (;;) {
        const char* q = detail::find_string_special(p_, end_);
        if (q == end_) {
            p_ = end_;
            return fail_at_current(msg::eof_string);
        }
        const auto c = static_cast<unsigned char>(*q);
        if (c == '"') {
            const auto n = static_cast<std::size_t>(q - start);
            if (as_view) view = std::string_view(start, n);
            else out.assign(start, n);
            p_ = q + 1;
            if (ill_formed) return fail_at_current(msg::invalid_unicode);
            return true;
        }
        if (c == '\\') {
            p_ = q;
            break;
        }
        if (c < 0x20) {
            p_ = q + 1;
            return fail_at_current(msg::control_character);
        }
        p_ = q;
        if (!skip_non_ascii()) ill_formed = true;
    }
    // Escapes: decode the rest into the decode buffer.
    std::size_t len = static_cast<std::size_t>(p_ - start);
    reserve_decoded(len + 64);
    std::memcpy(decoded_.get(), start, len);
    if (!decode_escaped(len, ill_formed)) return false;
    if (as_view) view = std::string_view(decoded_.get(), len);
    else out.assign(decoded_.get(), len);
    if (ill_formed) return fail_at_current(msg::invalid_unicode);
    return true;
}

// Steps over the non-ASCII bytes at p_; false when any sequence was ill-formed.
bool Reader::skip_non_ascii() {
    bool ok = true;
    while (p_ < end_ && static_cast<unsigned char>(*p_) >= 0x80) {
        const std::size_t n = utf8_sequence(p_, end_);
        if (n == 0) {
            ok = false;
            ++p_;
        } else {
            p_ += n;
        }
    }
    return ok;
}

// ---- Escaped strings, in blocks ---------------------------------------------------

namespace {

constexpr std::size_t kBlock = 64;
// The block loop copies up to two blocks ahead of where it writes and reads up to two
// blocks ahead of where it reads: it runs while this much text and output room remain.
constexpr std::size_t kBlockRoom = 2 * kBlock;

// Where the block loop stopped: at p, writing at w. `at_special` when the byte at p
// needs the byte-wise code; otherwise the text or the output room ran short.
struct BlockRun {
    const char* p;
    char* w;
    bool at_special;
};

// Decodes whole 64-byte blocks from p (inside a string) to w. A block is copied whole,
// then its one-letter escapes and well-formed UTF-8 sequences are settled inside the
// block, in order. Each escape shortens the output by one byte, so the rest of the
// block is copied again one byte further left (a fixed 64-byte copy that may run past
// the block, within the room). Anything else (the closing quote, a control character,
// a \u escape, a bad escape, an escape or sequence that crosses the block's end) stops
// the loop at that byte. Ill-formed UTF-8 sets `ill_formed` and is stepped over byte
// by byte, as skip_non_ascii does.
template <class Blocks>
inline BlockRun decode_blocks(const char* p, const char* end, char* w, const char* w_end, bool& ill_formed) noexcept {
    while (static_cast<std::size_t>(end - p) >= kBlockRoom && static_cast<std::size_t>(w_end - w) >= kBlockRoom) {
        Blocks::copy(w, p);
        std::uint64_t pending = Blocks::special_mask(p);
        std::size_t shift = 0;  // output bytes this block's escapes have saved so far
        while (pending != 0) {
            const auto i = static_cast<std::size_t>(std::countr_zero(pending));
            const auto c = static_cast<unsigned char>(p[i]);
            if (c == '\\') {
                const char simple = i + 1 < kBlock ? kSimpleEscapes.decoded[static_cast<unsigned char>(p[i + 1])] : 0;
                if (simple == 0) return BlockRun{p + i, w + i - shift, true};
                w[i - shift] = simple;
                ++shift;
                Blocks::copy(w + i + 2 - shift, p + i + 2);
                pending &= ~(std::uint64_t{3} << i);  // the backslash and its letter
                continue;
            }
            if (c < 0x80) return BlockRun{p + i, w + i - shift, true};  // the quote or a control character
            std::size_t seq = utf8_sequence(p + i, end);
            if (seq == 0) {
                ill_formed = true;
                seq = 1;
            } else if (i + seq > kBlock) {
                return BlockRun{p + i, w + i - shift, true};
            }
            pending &= ~(((std::uint64_t{1} << seq) - 1) << i);
        }
        p += kBlock;
        w += kBlock - shift;
    }
    return BlockRun{p, w, false};
}

using DecodeBlocks = BlockRun (*)(const char*, const char*, char*, const char*, bool&);

[[gnu::flatten]] BlockRun decode_blocks_baseline(const char* p, const char* end, char* w, const char* w_end,
                                                 bool& ill_formed) noexcept {
    return decode_blocks<detail::BaselineBlocks>(p, end, w, w_end, ill_formed);
}

#if defined(VESK_JSON_AVX2_BLOCKS)
// The same loop compiled for AVX2: everything it calls is inlined into it (flatten),
// so all of it is compiled for AVX2.
[[gnu::target("avx2"), gnu::flatten]] BlockRun decode_blocks_avx2(const char* p, const char* end, char* w,
                                                                  const char* w_end, bool& ill_formed) noexcept {
    return decode_blocks<detail::Avx2Blocks>(p, end, w, w_end, ill_formed);
}
#endif

bool blocks_supported(detail::StringBlocks blocks) noexcept {
    switch (blocks) {
        case detail::StringBlocks::Baseline: return true;
        case detail::StringBlocks::Avx2:
#if defined(VESK_JSON_AVX2_BLOCKS)
            return __builtin_cpu_supports("avx2");
#else
            return false;
#endif
    }
    return false;
}

DecodeBlocks blocks_function(detail::StringBlocks blocks) noexcept {
#if defined(VESK_JSON_AVX2_BLOCKS)
    if (blocks == detail::StringBlocks::Avx2) return &decode_blocks_avx2;
#endif
    (void)blocks;
    return &decode_blocks_baseline;
}

// The block loop in use: the processor's best, chosen on first use.
struct BlocksChoice {
    std::atomic<detail::StringBlocks> blocks{blocks_supported(detail::StringBlocks::Avx2) ? detail::StringBlocks::Avx2
                                                                                          : detail::StringBlocks::Baseline};
    std::atomic<DecodeBlocks> function{blocks_function(blocks.load())};
};

BlocksChoice& blocks_choice() noexcept {
    static BlocksChoice choice;
    return choice;
}

}  // namespace

namespace detail {

bool string_blocks_supported(StringBlocks blocks) noexcept { return blocks_supported(blocks); }

StringBlocks string_blocks() noexcept { return blocks_choice().blocks.load(std::memory_order_relaxed); }

bool use_string_blocks(StringBlocks blocks) noexcept {
    if (!blocks_supported(blocks)) return false;
    blocks_choice().blocks.store(blocks, std::memory_order_relaxed);
    blocks_choice().function.store(blocks_function(blocks), std::memory_order_relaxed);
    return true;
}

}  // namespace detail

// Decodes from p_ (inside a string) to its closing quote, appending at decoded_ + len,
// and consumes the quote. Whole blocks go through the block loop while enough text
// remains; the bytes it stops at, and the last bytes of the text, are handled here
// byte-wise. The hot loop works on locals: stores through char pointers could alias
// the members.
bool Reader::decode_escaped(std::size_t& len, bool& ill_formed) {
    const DecodeBlocks decode_blocks_here = blocks_choice().function.load(std::memory_order_relaxed);
    const char* p = p_;
    const char* const end = end_;
    char* base = decoded_.get();
    std::size_t n = len;
    std::size_t cap = decode_capacity_;
    auto sync = [&] {
        p_ = p;
        len = n;
    };
    auto grow = [&](std::size_t need) {
        reserve_decoded(need);
        base = decoded_.get();
        cap = decode_capacity_;
    };
    for (;;) {
        if (n + kBlockRoom > cap) grow(n + kBlockRoom);
        if (static_cast<std::size_t>(end - p) >= kBlockRoom) {
            const BlockRun run = decode_blocks_here(p, end, base + n, base + cap, ill_formed);
            p = run.p;
            n = static_cast<std::size_t>(run.w - base);
            if (!run.at_special) continue;
        } else {
            const char* q = detail::find_string_special(p, end);
            const auto run = static_cast<std::size_t>(q - p);
            if (n + run + kBlockRoom > cap) grow(n + run + kBlockRoom);
            std::memcpy(base + n, p, run);
            n += run;
            p = q;
            if (p == end) {
                sync();
                return fail_at_current(msg::eof_string);
            }
        }
        // One special byte at p, byte-wise.
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"') {
            ++p;
            sync();
            return true;
        }
        if (c == '\\') {
            // The one-letter escapes inline; \u and errors in parse_escape.
            if (p + 1 < end) {
                const char simple = kSimpleEscapes.decoded[static_cast<unsigned char>(p[1])];
                if (simple != 0) {
                    base[n++] = simple;
                    p += 2;
                    continue;
                }
            }
            ++p;
            sync();
            if (!parse_escape(len)) return false;
            p = p_;
            n = len;
            continue;
        }
        if (c < 0x20) {
            ++p;
            sync();
            return fail_at_current(msg::control_character);
        }
        const char* from = p;
        p_ = p;
        if (!skip_non_ascii()) ill_formed = true;
        p = p_;
        const auto run = static_cast<std::size_t>(p - from);
        if (n + run + kBlockRoom > cap) grow(n + run + kBlockRoom);
        std::memcpy(base + n, from, run);
        n += run;
    }
}

// ---- Free-form values ---------------------------------------------------------

bool Reader::read_value(Value& out) {
    skip_ws();
    if (at_end()) return fail_at_peek(msg::eof_value);
    out = Value();
    return read_value_at(out);
}

// The value at p_ (not at the end, white space skipped) into `out`, which holds null.
//
// Values are built in place: every element and member is read straight into its
// final slot in its container. A container is given room, on its first element, for
// as many elements as the larger of the last two containers completed at its depth
// had (repeated shapes, such as the entries of a list of records, then mostly take
// one allocation each), and grows by doubling past that. A container thus holds at
// most twice the room it needs, or the room of one of the two containers completed
// before it at its depth, capped at 1024 elements: the spare room stays within a small
// multiple of the tree.
bool Reader::read_value_at(Value& out) {
    switch (*p_) {
        case '[': return read_array_at(out);
        case '{': return read_object_at(out);
        default: return read_scalar_at(out);
    }
}

bool Reader::read_scalar_at(Value& out) {
    switch (*p_) {
        case 'n':
            ++p_;
            return parse_ident("ull");
        case 't':
            ++p_;
            out.kind_ = Value::Kind::Bool;
            out.b_ = true;
            return parse_ident("rue");
        case 'f':
            ++p_;
            out.kind_ = Value::Kind::Bool;
            out.b_ = false;
            return parse_ident("alse");
        case '-':
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9': {
            Number n;
            if (!parse_number(n)) return false;
            Value number(n);
            out.take_scalar(number);
            return true;
        }
        case '"': {
            ++p_;
            std::string_view text;
            if (plain_string(text)) {
                out.emplace_string(text);
                return true;
            }
            return parse_string(out.emplace_string(), text, false);
        }
        default:
            return fail_at_peek(msg::expected_value);
    }
}

namespace {

// Room for one more element: on the first, as many as `expected`.
template <class Vector>
void make_room(Vector& v, std::size_t expected) {
    if (v.size() < v.capacity()) return;
    v.reserve(v.empty() ? std::max<std::size_t>(expected, 1) : 2 * v.size());
}

}  // namespace

bool Reader::read_array_at(Value& out) {
    if (!enter()) return false;
    const int depth = level_;
    Array& a = out.emplace_array();
    bool ok = true;
    for (;;) {
        bool more = false;
        if (!next_element(more)) { ok = false; break; }
        if (!more) break;
        make_room(a, array_sizes_[depth].expected());
        if (!read_value_at(a.emplace_back())) { ok = false; break; }
    }
    if (ok) array_sizes_[depth].completed(a.size());
    return end_array(ok);
}

bool Reader::read_object_at(Value& out) {
    if (!enter()) return false;
    const int depth = level_;
    std::vector<Member>& members = out.emplace_object().members();
    KeyIndex index;
    bool ok = true;
    for (;;) {
        bool more = false;
        std::string_view key;
        if (!next_key(key, more)) { ok = false; break; }
        if (!more) break;
        make_room(members, object_sizes_[depth].expected());
        // The key is owned before the value is read: nested strings reuse the decode
        // buffer.
        Member& member = members.emplace_back();
        member.key.append(key);
        if (!begin_member()) { ok = false; break; }
        skip_ws();
        if (at_end()) { ok = fail_at_peek(msg::eof_value); break; }
        if (!read_value_at(member.value)) { ok = false; break; }
        // A repeated key keeps its first place and takes the new value.
        const std::size_t count = members.size() - 1;
        const std::size_t found = index.find(members.data(), count, member.key);
        if (found != KeyIndex::npos) {
            members[found].value = std::move(member.value);
            members.pop_back();
        } else {
            index.added(members.data(), count + 1);
        }
    }
    if (ok) object_sizes_[depth].completed(members.size());
    return end_object(ok);
}

bool Reader::read_variant(std::span<const std::string_view> names, std::size_t& index) {
    auto match = [&](std::string_view name) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) {
                index = i;
                return true;
            }
        return fail_value(unknown_variant(name, names));
    };
    skip_ws();
    if (at_end()) return fail_at_peek(msg::eof_value);
    if (*p_ == '"') {
        std::string_view name;
        if (!parse_key(name)) return false;
        return match(name);
    }
    if (*p_ != '{') return fail_at_peek(msg::expected_value);
    if (level_ + 1 >= kNestingLimit) return fail_at_peek(msg::recursion_limit);
    ++p_;
    ++level_;
    skip_ws();
    if (at_end()) return fail_at_peek(msg::eof_object);
    if (*p_ == '}') return fail_at_peek(msg::expected_value);
    if (*p_ != '"') return fail_at_peek(msg::key_must_be_string);
    std::string_view name;
    if (!parse_key(name)) return false;
    if (!match(name)) return false;
    skip_ws();
    if (at_end()) return fail_at_peek(msg::eof_object);
    if (*p_ != ':') return fail_at_peek(msg::expected_colon);
    ++p_;
    skip_ws();
    if (at_end()) return fail_at_peek(msg::eof_value);
    if (*p_ == 'n') {
        ++p_;
        if (!parse_ident("ull")) return false;
    } else {
        return invalid_type_here(expect::unit);
    }
    --level_;
    skip_ws();
    if (at_end()) return fail_at_peek(msg::eof_object);
    if (*p_ != '}') return fail_at_peek(msg::expected_value);
    ++p_;
    return true;
}

Result<Value> parse_value(std::string_view text) {
    Reader r(text);
    Value v;
    if (!r.read_value(v) || !r.finish()) return r.take_error();
    return v;
}

}  // namespace vesk::json
