#pragma once
// A parsed TOML document, held in our own flat form.
//
// The parser underneath is toml++; this layer turns its tree into an arena of nodes
// so that the rest of the system never sees toml++ types or exceptions, and so that
// the promises callers rely on are made here, explicitly:
//   - the keys of every table are held in ascending byte order, whatever their order
//     in the file, so every walk over a table meets its keys sorted;
//   - a key repeated within one table is a parse error;
//   - date-time values (offset and local date-times, local dates, local times) are
//     kept as their text: "1979-05-27T07:32:00Z", "1979-05-27", "07:32:00.5";
//   - nodes refer to their children by index, so a document of any depth is built,
//     walked and destroyed without recursion;
//   - tables and values nested deeper than kMaxNesting levels are refused before the
//     parser sees them (its own walks recurse once per level).
//
// A parse error's display form is several lines, each ended by a line feed:
//     TOML parse error at line 3, column 7
//     3 | key = @
//       |       ^
//     <the parser's reason>
// Lines count from 1; the column counts characters (code points) from 1. The source
// line is shown without its line end; the marker line repeats its tabs so that "^"
// stands under the fault. A line longer than kEchoBytes (platform/base/echo.hpp) is
// shown in part, as any input a message repeats: kEchoBytes of it around the fault,
// the bytes left out counted on either side ("(8000 bytes before) ..." and "... (120
// more bytes)"); the reason is bounded alike.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"

namespace vesk::toml {

// How deep tables, arrays and inline tables may nest, counted generously (every
// component of a dotted key or header counts, those of array-of-tables headers twice).
inline constexpr std::size_t kMaxNesting = 1024;

enum class Kind : std::uint8_t { Table, Array, String, Integer, Float, Boolean, DateTime };

class Document;

// A view of one node of a document; valid while the document lives and is not moved
// from. Calling an accessor of another kind is a programming error.
class Node {
public:
    Kind kind() const noexcept;
    bool is_table() const noexcept { return kind() == Kind::Table; }
    bool is_array() const noexcept { return kind() == Kind::Array; }

    // String and DateTime: the text.
    const std::string& text() const noexcept;
    std::int64_t integer() const noexcept;
    double floating() const noexcept;
    bool boolean() const noexcept;

    // Table and Array: the number of entries or elements (0 for scalars).
    std::size_t size() const noexcept;
    // Table: the key of entry i; entries are in ascending byte order of their keys.
    const std::string& key(std::size_t i) const noexcept;
    // Table entry i's value, or array element i.
    Node child(std::size_t i) const noexcept;
    // Table: the value under `key`, if any.
    std::optional<Node> find(std::string_view key) const noexcept;

private:
    friend class Document;
    Node(const Document* doc, std::uint32_t index) noexcept : doc_(doc), index_(index) {}
    const Document* doc_;
    std::uint32_t index_;
};

class Document {
public:
    Document();
    Document(Document&&) noexcept = default;
    Document& operator=(Document&&) noexcept = default;
    Document(const Document&) = default;
    Document& operator=(const Document&) = default;

    // The root table.
    Node root() const noexcept { return Node(this, 0); }

private:
    friend class Node;
    friend class Builder;
    struct Slot {
        Kind kind = Kind::Table;
        bool boolean = false;
        std::int64_t integer = 0;
        double floating = 0;
        std::string text;
        std::uint32_t first = 0;  // containers: first index into children_ / keys_
        std::uint32_t count = 0;  // containers: number of children
    };
    std::vector<Slot> nodes_;
    std::vector<std::uint32_t> children_;  // node indices, each container's run contiguous
    std::vector<std::string> keys_;        // parallel to children_ (empty for array elements)
};

// Where and why a text failed to parse.
struct ParseError {
    std::size_t line = 0;    // from 1
    std::size_t column = 0;  // from 1, in characters
    std::string reason;
    // The display form described above.
    std::string display;
};

// Parses a whole document. The text is expected to be valid UTF-8 (the parser refuses
// anything else as a parse error).
Result<Document> parse(std::string_view text);

// The same into `out`, with the error's parts.
Result<void, ParseError> parse_into(std::string_view text, Document& out);

// The display form of a parse error at (line, column) of `text`.
std::string format_parse_error(std::string_view text, std::size_t line, std::size_t column, std::string_view reason);

// The text of a date-time value as this layer shows it: date "YYYY-MM-DD", time
// "HH:MM:SS" with a fraction of second written without trailing zeros, the two joined
// by "T", and an offset "Z" (zero) or "+HH:MM" / "-HH:MM".
struct DateParts {
    int year, month, day;
};
struct TimeParts {
    int hour, minute, second;
    std::uint32_t nanosecond;
};
std::string format_date_time(const std::optional<DateParts>& date, const std::optional<TimeParts>& time,
                             const std::optional<int>& offset_minutes);

}  // namespace vesk::toml
