#include "platform/toml/document.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <utility>

#include <toml++/toml.h>

#include "platform/base/echo.hpp"
#include "platform/toml/detail/nesting_scan.hpp"
#include "platform/unicode/utf8.hpp"

namespace vesk::toml {

// ---- Node ---------------------------------------------------------------------------

Kind Node::kind() const noexcept { return doc_->nodes_[index_].kind; }
const std::string& Node::text() const noexcept { return doc_->nodes_[index_].text; }
std::int64_t Node::integer() const noexcept { return doc_->nodes_[index_].integer; }
double Node::floating() const noexcept { return doc_->nodes_[index_].floating; }
bool Node::boolean() const noexcept { return doc_->nodes_[index_].boolean; }

std::size_t Node::size() const noexcept {
    const auto& s = doc_->nodes_[index_];
    return (s.kind == Kind::Table || s.kind == Kind::Array) ? s.count : 0;
}

const std::string& Node::key(std::size_t i) const noexcept {
    return doc_->keys_[doc_->nodes_[index_].first + i];
}

Node Node::child(std::size_t i) const noexcept {
    return Node(doc_, doc_->children_[doc_->nodes_[index_].first + i]);
}

std::optional<Node> Node::find(std::string_view key) const noexcept {
    const auto& s = doc_->nodes_[index_];
    if (s.kind != Kind::Table) return std::nullopt;
    const auto begin = doc_->keys_.begin() + s.first;
    const auto end = begin + s.count;
    const auto it = std::lower_bound(begin, end, key, [](const std::string& a, std::string_view b) {
        return std::string_view(a).compare(b) < 0;
    });
    if (it == end || *it != key) return std::nullopt;
    return child(static_cast<std::size_t>(it - begin));
}

Document::Document() { nodes_.emplace_back(); }

// ---- Date-time texts ------------------------------------------------------------------

namespace {

void append_digits(std::string& out, long v, int width) {
    std::string digits = std::to_string(v < 0 ? -v : v);
    if (static_cast<int>(digits.size()) < width) out.append(static_cast<std::size_t>(width) - digits.size(), '0');
    out += digits;
}

}  // namespace

std::string format_date_time(const std::optional<DateParts>& date, const std::optional<TimeParts>& time,
                             const std::optional<int>& offset_minutes) {
    std::string out;
    if (date) {
        append_digits(out, date->year, 4);
        out.push_back('-');
        append_digits(out, date->month, 2);
        out.push_back('-');
        append_digits(out, date->day, 2);
    }
    if (time) {
        if (date) out.push_back('T');
        append_digits(out, time->hour, 2);
        out.push_back(':');
        append_digits(out, time->minute, 2);
        out.push_back(':');
        append_digits(out, time->second, 2);
        if (time->nanosecond != 0) {
            std::string fraction;
            append_digits(fraction, static_cast<long>(time->nanosecond), 9);
            while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
            out.push_back('.');
            out += fraction;
        }
    }
    if (offset_minutes) {
        const int m = *offset_minutes;
        if (m == 0) {
            out.push_back('Z');
        } else {
            out.push_back(m < 0 ? '-' : '+');
            const int a = m < 0 ? -m : m;
            append_digits(out, a / 60, 2);
            out.push_back(':');
            append_digits(out, a % 60, 2);
        }
    }
    return out;
}

// ---- Building a document from the parser's tree -----------------------------------------

class Builder {
public:
    static void build(const ::toml::table& root, Document& doc) {
        doc.nodes_.clear();
        doc.children_.clear();
        doc.keys_.clear();
        doc.nodes_.emplace_back();  // the root table, slot 0
        std::vector<Work> work{Work{&root, 0}};
        std::vector<std::pair<std::string_view, const ::toml::node*>> entries;
        while (!work.empty()) {
            const Work w = work.back();
            work.pop_back();
            const auto first = static_cast<std::uint32_t>(doc.children_.size());
            std::uint32_t count = 0;
            if (const ::toml::table* t = w.source->as_table()) {
                entries.clear();
                for (auto&& [k, v] : *t) entries.emplace_back(k.str(), &v);
                // Keys in ascending byte order (string_view compares as unsigned bytes).
                std::sort(entries.begin(), entries.end(),
                          [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
                for (const auto& [k, v] : entries) {
                    doc.keys_.emplace_back(k);
                    doc.children_.push_back(add(doc, *v, work));
                    ++count;
                }
            } else if (const ::toml::array* a = w.source->as_array()) {
                for (const ::toml::node& v : *a) {
                    doc.keys_.emplace_back();
                    doc.children_.push_back(add(doc, v, work));
                    ++count;
                }
            }
            doc.nodes_[w.slot].first = first;
            doc.nodes_[w.slot].count = count;
        }
    }

private:
    struct Work {
        const ::toml::node* source;
        std::uint32_t slot;
    };

    static std::optional<DateParts> date_parts(const ::toml::date& d) {
        return DateParts{d.year, d.month, d.day};
    }
    static std::optional<TimeParts> time_parts(const ::toml::time& t) {
        return TimeParts{t.hour, t.minute, t.second, t.nanosecond};
    }

    static std::uint32_t add(Document& doc, const ::toml::node& v, std::vector<Work>& work) {
        const auto index = static_cast<std::uint32_t>(doc.nodes_.size());
        Document::Slot s;
        switch (v.type()) {
            case ::toml::node_type::table:
                s.kind = Kind::Table;
                work.push_back(Work{&v, index});
                break;
            case ::toml::node_type::array:
                s.kind = Kind::Array;
                work.push_back(Work{&v, index});
                break;
            case ::toml::node_type::string:
                s.kind = Kind::String;
                s.text = v.as_string()->get();
                break;
            case ::toml::node_type::integer:
                s.kind = Kind::Integer;
                s.integer = v.as_integer()->get();
                break;
            case ::toml::node_type::floating_point:
                s.kind = Kind::Float;
                s.floating = v.as_floating_point()->get();
                break;
            case ::toml::node_type::boolean:
                s.kind = Kind::Boolean;
                s.boolean = v.as_boolean()->get();
                break;
            case ::toml::node_type::date:
                s.kind = Kind::DateTime;
                s.text = format_date_time(date_parts(v.as_date()->get()), std::nullopt, std::nullopt);
                break;
            case ::toml::node_type::time:
                s.kind = Kind::DateTime;
                s.text = format_date_time(std::nullopt, time_parts(v.as_time()->get()), std::nullopt);
                break;
            case ::toml::node_type::date_time: {
                const ::toml::date_time& dt = v.as_date_time()->get();
                std::optional<int> offset;
                if (dt.offset) offset = dt.offset->minutes;
                s.kind = Kind::DateTime;
                s.text = format_date_time(date_parts(dt.date), time_parts(dt.time), offset);
                break;
            }
            case ::toml::node_type::none:
                s.kind = Kind::String;
                break;
        }
        doc.nodes_.push_back(std::move(s));
        return index;
    }
};

// ---- Parsing ------------------------------------------------------------------------------

namespace {

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The part of a long source line that an error shows: at most kEchoBytes bytes, the
// fault in their middle when it lies further in, each end on a character boundary.
struct LineWindow {
    std::size_t begin = 0;
    std::size_t end = 0;
};

LineWindow window_around(std::string_view line, std::size_t fault) {
    if (line.size() <= kEchoBytes) return {0, line.size()};
    std::size_t begin = fault > kEchoBytes / 2 ? fault - kEchoBytes / 2 : 0;
    while (begin < line.size() && is_continuation_byte(line[begin])) ++begin;
    std::size_t end = std::min(line.size(), begin + kEchoBytes);
    while (end < line.size() && end > begin && is_continuation_byte(line[end])) --end;
    return {begin, end};
}

}  // namespace

std::string format_parse_error(std::string_view text, std::size_t line, std::size_t column, std::string_view reason) {
    if (line == 0) line = 1;
    if (column == 0) column = 1;

    // The source line, without its line end.
    std::string_view source_line;
    {
        std::size_t start = 0;
        std::size_t n = 1;
        bool found = true;
        while (n < line) {
            const std::size_t nl = text.find('\n', start);
            if (nl == std::string_view::npos) {
                found = false;
                break;
            }
            start = nl + 1;
            ++n;
        }
        if (found) {
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            source_line = text.substr(start, end - start);
            if (!source_line.empty() && source_line.back() == '\r') source_line.remove_suffix(1);
        }
    }

    // Where the fault stands in the line: after column - 1 characters, or past its end.
    std::size_t fault = 0;
    std::size_t chars = 0;
    for (; fault < source_line.size() && chars + 1 < column; ++chars)
        fault += unicode::decode_utf8(source_line, fault).length;
    const std::size_t past_end = std::min<std::size_t>(column - 1 - chars, kEchoBytes);

    // A long line is shown around the fault, with the bytes left out on either side
    // counted: "(8000 bytes before) ...a = @b... (120 more bytes)".
    const LineWindow window = window_around(source_line, fault);
    std::string shown;
    if (window.begin > 0) {
        shown += '(';
        shown += std::to_string(window.begin);
        shown += " bytes before) ...";
    }
    const std::size_t lead = shown.size();
    shown += source_line.substr(window.begin, window.end - window.begin);
    append_echo_rest(shown, source_line.size() - window.end);

    // The marker: a space for every character before the fault (a tab for a tab).
    std::string marker(lead, ' ');
    for (std::size_t pos = window.begin; pos < fault;) {
        marker.push_back(source_line[pos] == '\t' ? '\t' : ' ');
        pos += unicode::decode_utf8(source_line, pos).length;
    }
    marker.append(past_end, ' ');

    const std::string number = std::to_string(line);
    const std::string gutter(number.size(), ' ');
    std::string out = "TOML parse error at line ";
    out += number;
    out += ", column ";
    out += std::to_string(column);
    out += '\n';
    out += number;
    out += " | ";
    out += shown;
    out += '\n';
    out += gutter;
    out += " | ";
    out += marker;
    out += "^\n";
    append_echo(out, reason);
    out += '\n';
    return out;
}

namespace {

ParseError make_parse_error(std::string_view text, std::size_t line, std::size_t column, std::string reason) {
    ParseError e;
    e.line = line == 0 ? 1 : line;
    e.column = column == 0 ? 1 : column;
    e.display = format_parse_error(text, e.line, e.column, reason);
    e.reason = std::move(reason);
    return e;
}

}  // namespace

Result<void, ParseError> parse_into(std::string_view text, Document& out) {
    if (const auto at = detail::find_excess_nesting(text, kMaxNesting)) {
        std::size_t line = 1;
        std::size_t line_start = 0;
        for (std::size_t i = 0; i < *at; ++i)
            if (text[i] == '\n') {
                ++line;
                line_start = i + 1;
            }
        const std::size_t column = unicode::count_characters(text.substr(line_start, *at - line_start)) + 1;
        return make_parse_error(text, line, column,
                                "tables and values nest deeper than " + std::to_string(kMaxNesting) + " levels");
    }
    try {
        const ::toml::table table = ::toml::parse(text);
        Builder::build(table, out);
        return {};
    } catch (const ::toml::parse_error& e) {
        return make_parse_error(text, e.source().begin.line, e.source().begin.column, std::string(e.description()));
    } catch (const std::bad_alloc&) {
        return make_parse_error(text, 1, 1, "out of memory");
    } catch (const std::exception& e) {
        return make_parse_error(text, 1, 1, e.what());
    } catch (...) {
        return make_parse_error(text, 1, 1, "unknown parser failure");
    }
}

Result<Document> parse(std::string_view text) {
    Document doc;
    if (auto parsed = parse_into(text, doc); !parsed.ok()) return make_error(std::move(parsed).error().display);
    return doc;
}

}  // namespace vesk::toml
