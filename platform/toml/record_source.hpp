#pragma once
// Reads records from a parsed TOML value with the JSON record machinery
// (platform/json/record.hpp): a record declared once is read from JSON text, from a
// JSON tree and from TOML by the same algorithm.
//
// The differences from JSON come from the source:
//   - a table's keys are met in ascending byte order, so among several faulty keys
//     the smallest is reported, and a key cannot repeat;
//   - there is no null (an optional is always read as present);
//   - a date-time is accepted where text is expected and read as its text;
//   - an integer is a signed 64-bit number, a float any double: where an unsigned
//     number is expected, a negative integer gives "invalid value", a float (inf and
//     nan included) "invalid type";
//   - a record given as an array with more elements than it has fields fails with
//     "invalid length {n}, expected fewer elements in array" (n: the array's length);
//   - a free-form value becomes a JSON value: integers stay integers, a finite float
//     becomes a number and an infinite or NaN one null, a date-time its text, a table
//     an object with its keys in ascending byte order;
//   - errors carry no position. They carry the key path instead: the display form of
//     an error is its message and a line feed, followed, when the failure lies below
//     a key, by "in `a.b`" and a line feed, naming the keys from the value the read
//     started at down to the failing value (array elements are not named; a failure
//     about a key itself names only the keys around it).
//
// Values found are described as the JSON sources describe them ("integer `5`",
// "string \"x\"", "sequence", "map", "floating point `1.5`", "floating point `inf`"),
// and a date-time as "date-time `1979-05-27`".
//
// Nesting counts as in JSON: 127 nested arrays, tables and records are read, the
// 128th fails with "recursion limit exceeded".

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/value.hpp"
#include "platform/toml/document.hpp"

namespace vesk::toml {

class RecordSource {
public:
    explicit RecordSource(Node root) : current_(root) {}

    RecordSource(const RecordSource&) = delete;
    RecordSource& operator=(const RecordSource&) = delete;

    bool failed() const noexcept { return failed_; }
    // The display form: message, line feed, and the "in `{path}`" line when there is a path.
    std::string error_text() const;
    Error take_error() { return make_error(error_text()); }

    bool fail_deferred(std::string message) { return fail(std::move(message)); }
    bool fail_value(std::string message) { return fail(std::move(message)); }

    bool begin_record(std::string_view record_name, json::Form& form);
    bool begin_array(std::string_view expected);
    bool begin_object(std::string_view expected);
    bool next_key(std::string_view& key, bool& more);
    bool begin_member();
    void end_member() noexcept;
    bool next_element(bool& more);
    bool end_array(bool ok);
    bool end_object(bool ok);
    bool end_record(bool ok, json::Form form) { return form == json::Form::Object ? end_object(ok) : end_array(ok); }
    std::size_t size_hint() const noexcept;

    bool read_string(std::string& out);
    bool read_bool(bool& out);
    bool read_number(json::Number& out, std::string_view expected);
    bool read_null(bool& was_null);
    bool read_value(json::Value& out);
    bool read_variant(std::span<const std::string_view> names, std::size_t& index);

private:
    struct Frame {
        Node container;
        std::size_t next;
    };

    bool fail(std::string message);
    bool enter(Node container);
    bool wrong_type(std::string_view expected);

    Node current_;
    std::vector<Frame> stack_;
    std::string_view pending_key_;
    std::vector<std::string_view> path_;
    bool failed_ = false;
    std::string message_;
    std::string failed_path_;
};

// How a TOML value is described in a type error ("integer `5`", "map", ...).
std::string describe(Node value);

}  // namespace vesk::toml
