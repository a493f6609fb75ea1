#pragma once
// The strict JSON pull reader over one text, and the value source for reading records
// straight from text (see platform/json/record.hpp for the record machinery).
//
// The reader walks the text once. Its calls follow the value source protocol of
// record.hpp: begin a record, list or map, step through keys or elements, read
// scalars, end the container. Every call returns false on failure and the reader
// then holds the one error; nothing is thrown.
//
// Positions. An error text ends with " at line {L} column {C}". Lines count line
// feeds from 1; the column is the number of bytes since the last line feed. The byte
// an error points at:
//   - a byte not yet consumed (an unexpected character, the end of the text, trailing
//     characters, the recursion limit, a value of the wrong kind that is an array or
//     an object): that byte, or the end of the text;
//   - a scalar already consumed (a string, number or literal of the wrong kind or out
//     of range, a bad escape, a control character): the scalar's last byte read;
//   - an error raised by record logic (unknown, duplicate or missing field, invalid
//     length, a field check): stamped when the innermost enclosing object or array
//     unwinds, after skipping white space and consuming its closing bracket (for an
//     array, also a comma and the white space after it) if present.
// A position, once set, never changes on the way out.
//
// Nesting: 127 nested arrays or objects (enumeration objects included) are read; the
// 128th fails with "recursion limit exceeded".
//
// Texts of errors the format leaves open, in the same style as the rest:
//   "EOF while parsing a string"                  text ends inside a string
//   "control character (\u0000-\u001F) found while parsing a string"
//   "invalid escape"                              unknown escape letter or bad hex digit
//   "lone leading surrogate in hex escape"        \uD800-\uDBFF followed by an escape
//                                                 that is not \uDC00-\uDFFF
//   "unexpected end of hex escape"                \uD800-\uDBFF not followed by \u
//   "lone trailing surrogate in hex escape"       \uDC00-\uDFFF with no leading half
//   "invalid unicode code point"                  ill-formed UTF-8 inside a string
//                                                 (points at the closing quote)
//   "invalid number"                              malformed number
//   "number out of range"                         a number beyond the double range

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/json/messages.hpp"
#include "platform/json/value.hpp"

namespace vesk::json {

inline constexpr int kNestingLimit = 128;

// Which form a record value takes.
enum class Form : std::uint8_t { Object, Array };

class Reader {
public:
    explicit Reader(std::string_view text) noexcept
        : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // ---- Errors -----------------------------------------------------------------
    bool failed() const noexcept { return failed_; }
    // The full error text: message and " at line {} column {}".
    std::string error_text() const;
    Error take_error();

    // Fails with an error raised by record logic; it is positioned when the innermost
    // enclosing object or array unwinds. Returns false.
    bool fail_deferred(std::string message);
    // Fails with an error about the value just consumed, positioned at its last byte.
    // Returns false.
    bool fail_value(std::string message);

    // ---- Records, lists and maps ------------------------------------------------
    // A record value: an object or an array. Anything else fails with
    // "invalid type: {}, expected struct {record_name}". Counts one nesting level.
    bool begin_record(std::string_view record_name, Form& form);
    // An array (lists); anything else fails with "invalid type: {}, expected {expected}".
    bool begin_array(std::string_view expected);
    // An object (maps); anything else fails with "invalid type: {}, expected {expected}".
    bool begin_object(std::string_view expected);
    // Object form: the next key, decoded, valid until the next call; more = false at
    // the closing brace (which is left for end_object).
    bool next_key(std::string_view& key, bool& more);
    // After a key is accepted: the colon before its value.
    bool begin_member();
    // After a member's value has been read.
    void end_member() noexcept {}
    // Array form and lists: more = true when an element follows (not yet consumed);
    // more = false at the closing bracket (left for end_array). May be called again
    // after the end and says the same.
    bool next_element(bool& more);
    // Close the container begun last. `ok` says whether its content was read without
    // error; on failure this stamps the pending record error and returns false.
    bool end_array(bool ok);
    bool end_object(bool ok);
    bool end_record(bool ok, Form form) { return form == Form::Object ? end_object(ok) : end_array(ok); }
    // How many elements the current array holds, when known (never for text).
    std::size_t size_hint() const noexcept { return 0; }

    // ---- Scalars and free-form values --------------------------------------------
    bool read_string(std::string& out);                        // "a string"
    bool read_bool(bool& out);                                 // "a boolean"
    bool read_number(Number& out, std::string_view expected);  // any JSON number
    // Consumes the literal null if it comes next (was_null = true); otherwise leaves
    // the value for the caller.
    bool read_null(bool& was_null);
    bool read_value(Value& out);
    // An enumeration value: the variant name as a string, or {"name": null}.
    bool read_variant(std::span<const std::string_view> names, std::size_t& index);

    // After the top-level value: only white space may follow ("trailing characters").
    bool finish();

    std::size_t offset() const noexcept { return static_cast<std::size_t>(p_ - begin_); }
    // How many bytes of the text are not yet read.
    std::size_t remaining() const noexcept { return static_cast<std::size_t>(end_ - p_); }

private:
    // Every token byte is above the space, so one comparison settles it; below that,
    // the four white-space bytes are picked out of a bit set.
    static bool is_ws(char c) noexcept {
        const auto u = static_cast<unsigned char>(c);
        return u <= ' ' && ((std::uint64_t{1} << u) & ((1ull << ' ') | (1ull << '\n') | (1ull << '\t') | (1ull << '\r'))) != 0;
    }
    void skip_ws() noexcept {
        while (p_ < end_ && is_ws(*p_)) ++p_;
    }
    bool at_end() const noexcept { return p_ == end_; }

    bool fail_at_peek(std::string_view message);
    bool fail_at_current(std::string_view message);
    void set_error(std::string message, std::size_t index);
    void stamp() noexcept;

    bool enter();  // counts one nesting level at the current '[' or '{'
    bool invalid_type_here(std::string_view expected);
    bool parse_ident(const char* rest);
    bool parse_number(Number& out);
    bool number_out_of_range_or_zero(const char* start, Number& out);
    // After the opening quote. Decodes into `buf` (appending). With `as_view`, a
    // string without escapes is returned as a view of the text and `buf` is untouched.
    // After the opening quote. Without `as_view` the text is assigned to `out`; with it,
    // `view` shows the text (in the input, or in the decode buffer when it had escapes;
    // valid until the next string is read) and `out` is untouched.
    bool parse_string(std::string& out, std::string_view& view, bool as_view);
    // After the opening quote: most strings are plain text up to their closing quote
    // (no escape, control character or byte of 0x80 and above). Such a string is
    // consumed and shown as a view of the text; for any other nothing is consumed
    // and parse_string reads it.
    bool plain_string(std::string_view& text) noexcept;
    bool parse_escape(std::size_t& len);
    bool skip_non_ascii();
    bool decode_escaped(std::size_t& len, bool& ill_formed);
    void reserve_decoded(std::size_t needed);
    bool parse_hex4(std::uint32_t& v);
    bool parse_key(std::string_view& key);
    bool read_value_at(Value& out);
    bool read_scalar_at(Value& out);
    bool read_array_at(Value& out);
    bool read_object_at(Value& out);

    const char* begin_;
    const char* p_;
    const char* end_;
    int level_ = 0;
    bool first_[kNestingLimit + 1] = {};
    std::unique_ptr<char[]> decoded_;  // strings with escapes are decoded here
    // The sizes of the last two arrays, and objects, completed at each depth: the
    // room the next one at that depth is first given.
    struct RecentSizes {
        std::uint32_t last = 0;
        std::uint32_t before = 0;
        std::size_t expected() const noexcept { return last > before ? last : before; }
        void completed(std::size_t size) noexcept {
            before = last;
            last = static_cast<std::uint32_t>(size < 1024 ? size : 1024);
        }
    };
    RecentSizes array_sizes_[kNestingLimit + 1] = {};
    RecentSizes object_sizes_[kNestingLimit + 1] = {};
    std::size_t decode_capacity_ = 0;

    bool failed_ = false;
    bool positioned_ = false;
    std::size_t error_index_ = 0;
    std::string message_;
};

// Reads a whole text as one free-form value (nothing but white space may follow).
Result<Value> parse_value(std::string_view text);

// The 1-based line and the column of byte index `index` in `text`, as error texts
// show them.
struct TextPosition {
    std::size_t line;
    std::size_t column;
};
TextPosition position_of_index(std::string_view text, std::size_t index) noexcept;

}  // namespace vesk::json
