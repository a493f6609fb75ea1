#pragma once
// Compact JSON output: no white space anywhere outside texts.
//
// Texts are escaped one way: a double quote and a backslash get a backslash;
// backspace, tab, line feed, form feed and carriage return are written \b, \t, \n, \f
// and \r; every other byte below 0x20 is written \u00 and two lower-case hex digits;
// everything else ("/", U+007F and all non-ASCII UTF-8) is copied unchanged.
//
// Numbers: integers in plain decimal. A float is written with the shortest digits
// that read back to the same double: in plain notation with at least one digit after
// the point when the decimal exponent of its leading digit lies in [-5, 15]
// ("0.00001", "0.5", "100.0"), otherwise in scientific notation with a signed
// exponent ("1e+16", "1.5e-7"). A float that is not finite cannot be represented and
// is written as null.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/json/value.hpp"

namespace vesk::json {

void write_string(std::string& out, std::string_view text);
// The number of bytes write_string appends for `text` (its quotes included), so that a
// caller can reserve a whole document's room before writing it.
std::size_t written_string_size(std::string_view text) noexcept;
// The number of bytes write_u64 appends for `v`.
std::size_t written_u64_size(std::uint64_t v) noexcept;

// The same texts written at a position instead of appended, for writers that fill a
// buffer of their own: `to` has room for at least 6 * text.size() + 2 bytes (every
// byte escaped as \u00XX at worst) or 20 bytes; each returns the end of what it wrote.
char* write_string_at(char* to, std::string_view text) noexcept;
// A text's escaped bytes without the quotes around them; room for 6 * text.size().
// Cutting a text anywhere and writing the pieces one after the other gives the same
// bytes as writing it whole.
char* write_escaped_at(char* to, std::string_view text) noexcept;
char* write_u64_at(char* to, std::uint64_t v) noexcept;
// Bytes that are JSON already (punctuation, a key with its quotes), as they stand.
inline char* write_raw_at(char* to, std::string_view json_text) noexcept {
    std::memcpy(to, json_text.data(), json_text.size());
    return to + json_text.size();
}
void write_u64(std::string& out, std::uint64_t v);
void write_i64(std::string& out, std::int64_t v);
void write_f64(std::string& out, double v);
inline void write_bool(std::string& out, bool b) { out += b ? "true" : "false"; }
inline void write_null(std::string& out) { out += "null"; }

enum class KeyOrder {
    Stored,  // object members in their stored (insertion) order
    Sorted,  // object keys in ascending bytewise order at every depth (canonical form)
};

// Receives the output in pieces while a large value is written: once the buffer holds
// more than `threshold` bytes, `flush` is called with it, takes what it needs and
// clears it. Whatever is left at the end stays in the buffer for the caller.
struct FlushSink {
    void* context = nullptr;
    void (*flush)(void* context, std::string& buffer) = nullptr;
    std::size_t threshold = 1 << 16;
};

// Appends the compact text of `v`. Walks the tree with an explicit stack, so any
// depth is written without recursion.
void write_value(std::string& out, const Value& v, KeyOrder order = KeyOrder::Stored,
                 const FlushSink* sink = nullptr);

// The compact text of `v` in stored key order.
std::string to_string(const Value& v);

}  // namespace vesk::json
