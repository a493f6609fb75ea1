#include "platform/toml/record_source.hpp"

#include <cmath>

#include "platform/base/echo.hpp"
#include "platform/json/messages.hpp"

namespace vesk::toml {

namespace {

std::string describe_float(double v) {
    if (std::isnan(v)) return "floating point `NaN`";
    if (std::isinf(v)) return v < 0 ? "floating point `-inf`" : "floating point `inf`";
    return json::describe_number(json::Number::from_f64(v));
}

}  // namespace

std::string describe(Node value) {
    switch (value.kind()) {
        case Kind::Table: return std::string(json::kDescribeMap);
        case Kind::Array: return std::string(json::kDescribeSequence);
        case Kind::String: return json::describe_string(value.text());
        case Kind::Integer: return json::describe_number(json::Number::from_i64(value.integer()));
        case Kind::Float: return describe_float(value.floating());
        case Kind::Boolean: return json::describe_bool(value.boolean());
        case Kind::DateTime: return "date-time `" + value.text() + "`";
    }
    return {};
}

std::string RecordSource::error_text() const {
    std::string out = message_;
    out.push_back('\n');
    if (!failed_path_.empty()) {
        out += "in `";
        out += failed_path_;
        out += "`\n";
    }
    return out;
}

bool RecordSource::fail(std::string message) {
    if (!failed_) {
        failed_ = true;
        message_ = std::move(message);
        // The keys joined as a message repeats any input: a huge key only in part.
        failed_path_ = echo_joined(path_, ".");
    }
    return false;
}

bool RecordSource::enter(Node container) {
    if (stack_.size() + 1 >= static_cast<std::size_t>(json::kNestingLimit))
        return fail(std::string(json::msg::recursion_limit));
    stack_.push_back(Frame{container, 0});
    return true;
}

bool RecordSource::wrong_type(std::string_view expected) { return fail(json::invalid_type(describe(current_), expected)); }

bool RecordSource::begin_record(std::string_view record_name, json::Form& form) {
    if (current_.is_table()) {
        form = json::Form::Object;
        return enter(current_);
    }
    if (current_.is_array()) {
        form = json::Form::Array;
        return enter(current_);
    }
    std::string expected = "struct ";
    expected += record_name;
    return wrong_type(expected);
}

bool RecordSource::begin_array(std::string_view expected) {
    if (!current_.is_array()) return wrong_type(expected);
    return enter(current_);
}

bool RecordSource::begin_object(std::string_view expected) {
    if (!current_.is_table()) return wrong_type(expected);
    return enter(current_);
}

bool RecordSource::next_key(std::string_view& key, bool& more) {
    Frame& f = stack_.back();
    if (f.next >= f.container.size()) {
        more = false;
        return true;
    }
    const std::size_t i = f.next++;
    key = f.container.key(i);
    pending_key_ = key;
    current_ = f.container.child(i);
    more = true;
    return true;
}

bool RecordSource::begin_member() {
    path_.push_back(pending_key_);
    return true;
}

void RecordSource::end_member() noexcept {
    if (!path_.empty()) path_.pop_back();
}

bool RecordSource::next_element(bool& more) {
    Frame& f = stack_.back();
    if (f.next >= f.container.size()) {
        more = false;
        return true;
    }
    current_ = f.container.child(f.next++);
    more = true;
    return true;
}

std::size_t RecordSource::size_hint() const noexcept {
    if (stack_.empty()) return 0;
    const Frame& f = stack_.back();
    if (!f.container.is_array()) return 0;
    return f.container.size() - f.next;
}

bool RecordSource::end_array(bool ok) {
    const Frame f = stack_.back();
    stack_.pop_back();
    if (!ok) return false;
    if (f.next < f.container.size()) return fail(json::invalid_length(f.container.size(), json::expect::fewer_elements));
    return true;
}

bool RecordSource::end_object(bool ok) {
    stack_.pop_back();
    return ok;
}

bool RecordSource::read_string(std::string& out) {
    if (current_.kind() != Kind::String && current_.kind() != Kind::DateTime) return wrong_type(json::expect::string);
    out = current_.text();
    return true;
}

bool RecordSource::read_bool(bool& out) {
    if (current_.kind() != Kind::Boolean) return wrong_type(json::expect::boolean);
    out = current_.boolean();
    return true;
}

bool RecordSource::read_number(json::Number& out, std::string_view expected) {
    switch (current_.kind()) {
        case Kind::Integer:
            out = json::Number::from_i64(current_.integer());
            return true;
        case Kind::Float:
            // A value that is not finite has no number form; no number field takes it.
            if (!std::isfinite(current_.floating())) return wrong_type(expected);
            out = json::Number::from_f64(current_.floating());
            return true;
        default:
            return wrong_type(expected);
    }
}

bool RecordSource::read_null(bool& was_null) {
    was_null = false;
    return true;
}

bool RecordSource::read_value(json::Value& out) {
    // Built top-down with an explicit stack: a container is made whole (its members
    // present, as null) before its children are filled, so the addresses taken of its
    // members stay valid.
    struct Work {
        Node source;
        json::Value* target;
        std::size_t depth;  // nesting of `source` counted from the current position
    };
    out = json::Value();
    std::vector<Work> work{Work{current_, &out, 0}};
    while (!work.empty()) {
        const Work w = work.back();
        work.pop_back();
        const Node n = w.source;
        switch (n.kind()) {
            case Kind::String:
            case Kind::DateTime: *w.target = json::Value(n.text()); break;
            case Kind::Integer: *w.target = json::Value::i64(n.integer()); break;
            case Kind::Float:
                *w.target = std::isfinite(n.floating()) ? json::Value::f64(n.floating()) : json::Value();
                break;
            case Kind::Boolean: *w.target = json::Value::boolean(n.boolean()); break;
            case Kind::Array:
            case Kind::Table: {
                if (stack_.size() + w.depth + 1 >= static_cast<std::size_t>(json::kNestingLimit))
                    return fail(std::string(json::msg::recursion_limit));
                const std::size_t size = n.size();
                if (n.is_array()) {
                    *w.target = json::Value(json::Array(size));
                    json::Array& a = w.target->as_array();
                    for (std::size_t i = 0; i < size; ++i) work.push_back(Work{n.child(i), &a[i], w.depth + 1});
                } else {
                    json::Object o;
                    o.reserve(size);
                    for (std::size_t i = 0; i < size; ++i) o.push_back_unique(n.key(i), json::Value());
                    *w.target = json::Value(std::move(o));
                    json::Object& stored = w.target->as_object();
                    for (std::size_t i = 0; i < size; ++i)
                        work.push_back(Work{n.child(i), &stored[i].value, w.depth + 1});
                }
                break;
            }
        }
    }
    return true;
}

bool RecordSource::read_variant(std::span<const std::string_view> names, std::size_t& index) {
    auto match = [&](std::string_view name) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) {
                index = i;
                return true;
            }
        return fail(json::unknown_variant(name, names));
    };
    if (current_.kind() == Kind::String) return match(current_.text());
    if (!current_.is_table() || current_.size() != 1) return fail(std::string(json::msg::expected_value));
    if (!match(current_.key(0))) return false;
    // TOML has no null, so the unit value a variant key needs cannot be written.
    return fail(json::invalid_type(describe(current_.child(0)), json::expect::unit));
}

}  // namespace vesk::toml
