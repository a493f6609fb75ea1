#pragma once
// The texts of JSON reading errors, shared by every value source (JSON text, a parsed
// JSON value, and the TOML adapter), so that one fault reads the same from each.
//
// A type or value error has two parts: what was found ("unexpected") and what was
// wanted ("expected"):
//   found:  "null", "boolean `true`", "integer `5`", "floating point `1.5`",
//           "string \"text\"" (the text quoted with debug escapes, a long one only in
//           part, as platform/base/echo.hpp says), "sequence", "map"
//   wanted: "a string", "a boolean", "u32", "u64", "a sequence", "a map", "unit",
//           "struct Name"
// A floating-point number is described by its shortest round-trip digits in plain
// notation, always with a decimal point ("1.5", "100.0", "-0.0", "0.00000015").

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/json/value.hpp"

namespace vesk::json {

// Syntax errors of the JSON text reader.
namespace msg {
inline constexpr std::string_view eof_list = "EOF while parsing a list";
inline constexpr std::string_view eof_object = "EOF while parsing an object";
inline constexpr std::string_view eof_string = "EOF while parsing a string";
inline constexpr std::string_view eof_value = "EOF while parsing a value";
inline constexpr std::string_view expected_colon = "expected `:`";
inline constexpr std::string_view expected_list_comma_or_end = "expected `,` or `]`";
inline constexpr std::string_view expected_object_comma_or_end = "expected `,` or `}`";
inline constexpr std::string_view expected_ident = "expected ident";
inline constexpr std::string_view expected_value = "expected value";
inline constexpr std::string_view invalid_escape = "invalid escape";
inline constexpr std::string_view invalid_number = "invalid number";
inline constexpr std::string_view number_out_of_range = "number out of range";
inline constexpr std::string_view invalid_unicode = "invalid unicode code point";
inline constexpr std::string_view control_character =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view key_must_be_string = "key must be a string";
inline constexpr std::string_view lone_leading_surrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view lone_trailing_surrogate = "lone trailing surrogate in hex escape";
inline constexpr std::string_view unexpected_end_of_hex_escape = "unexpected end of hex escape";
inline constexpr std::string_view trailing_comma = "trailing comma";
inline constexpr std::string_view trailing_characters = "trailing characters";
inline constexpr std::string_view recursion_limit = "recursion limit exceeded";
}  // namespace msg

// Expectations of the value readers.
namespace expect {
inline constexpr std::string_view string = "a string";
inline constexpr std::string_view boolean = "a boolean";
inline constexpr std::string_view u32 = "u32";
inline constexpr std::string_view u64 = "u64";
inline constexpr std::string_view sequence = "a sequence";
inline constexpr std::string_view map = "a map";
inline constexpr std::string_view unit = "unit";
inline constexpr std::string_view fewer_elements = "fewer elements in array";
}  // namespace expect

// Descriptions of a value found.
inline constexpr std::string_view kDescribeNull = "null";
inline constexpr std::string_view kDescribeSequence = "sequence";
inline constexpr std::string_view kDescribeMap = "map";
std::string describe_bool(bool b);
std::string describe_number(const Number& n);
std::string describe_string(std::string_view text);
std::string describe_value(const Value& v);

// Appends the plain decimal form of a double with at least one digit after the point
// (the form used inside "floating point `{}`"); "inf", "-inf" and "NaN" for the values
// that are not finite.
void append_float_plain(std::string& out, double v);

// "invalid type: {found}, expected {wanted}"
std::string invalid_type(std::string_view found, std::string_view wanted);
// "invalid value: {found}, expected {wanted}"
std::string invalid_value(std::string_view found, std::string_view wanted);
// "invalid length {n}, expected {wanted}"
std::string invalid_length(std::size_t n, std::string_view wanted);
// "unknown field `{key}`, expected {list}" ("there are no fields" for an empty list);
// the key, and the name below, quoted as platform/base/echo.hpp says
std::string unknown_field(std::string_view key, std::span<const std::string_view> names);
// "unknown variant `{name}`, expected {list}" ("there are no variants" when empty)
std::string unknown_variant(std::string_view name, std::span<const std::string_view> names);
// "duplicate field `{key}`"
std::string duplicate_field(std::string_view key);
// "missing field `{key}`"
std::string missing_field(std::string_view key);
// The list of an unknown-name message: `a`; `a` or `b`; one of `a`, `b`, `c`.
void append_one_of(std::string& out, std::span<const std::string_view> names);

// "struct {name} with {n} elements" ("element" for one).
std::string struct_with_elements(std::string_view name, std::size_t n);

}  // namespace vesk::json
