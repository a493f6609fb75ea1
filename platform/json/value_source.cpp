/*
 * Reads typed data out of an already built Value tree, with `current_` pointing at the value to
 * read next. begin_record, begin_array and begin_object check the kind and push a frame holding
 * the container and the index of its next child. next_key and next_element move `current_` to that
 * child, and end_array or end_object pops the frame, failing if any child was left unread. Callers
 * go begin, next until `more` is false, then end; each failure goes through fail or wrong_type and
 * returns false.
 */
#include "platform/json/value_source.hpp"

namespace vesk::json {

bool ValueSource::enter(const Value& v) {
    // A frame is pushed only while size+1 is below the limit, so at most kNestingLimit-1 frames
    // are ever held.
    if (stack_.size() + 1 >= static_cast<std::size_t>(kNestingLimit)) return fail(std::string(msg::recursion_limit));
    stack_.push_back(Frame{&v, 0});
    return true;
}

// A record may be an object with named members or an array with positional ones; `form` tells the
// caller which to expect. Any other kind fails with "struct <name>".
bool ValueSource::begin_record(std::string_view record_name, Form& form) {
    if (current_->is_object()) {
        form = Form::Object;
        return enter(*current_);
    }
    if (current_->is_array()) {
        form = Form::Array;
        return enter(*current_);
    }
    std::string expected = "struct ";
    expected += record_name;
    return wrong_type(expected);
}

bool ValueSource::begin_array(std::string_view expected) {
    if (!current_->is_array()) return wrong_type(expected);
    return enter(*current_);
}

bool ValueSource::begin_object(std::string_view expected) {
    if (!current_->is_object()) return wrong_type(expected);
    return enter(*current_);
}

// Assumes the top frame is an object, entered through begin_object or the Object form of
// begin_record. The key is a view into the tree, so it stays valid only while the tree does.
bool ValueSource::next_key(std::string_view& key, bool& more) {
    Frame& f = stack_.back();
    const Object& o = f.container->as_object();
    if (f.next >= o.size()) {
        more = false;
        return true;
    }
    const Member& m = o[f.next++];
    key = m.key;
    current_ = &m.value;
    more = true;
    return true;
}

bool ValueSource::next_element(bool& more) {
    Frame& f = stack_.back();
    const Array& a = f.container->as_array();
    if (f.next >= a.size()) {
        more = false;
        return true;
    }
    current_ = &a[f.next++];
    more = true;
    return true;
}

// Returns the number of unread elements of the top array, or 0 for an object or when no container
// is open.
std::size_t ValueSource::size_hint() const noexcept {
    if (stack_.empty()) return 0;
    const Frame& f = stack_.back();
    if (!f.container->is_array()) return 0;
    return f.container->as_array().size() - f.next;
}

bool ValueSource::end_array(bool ok) {
    // Copied before popping because pop_back ends the frame's lifetime. When `ok` is false an
    // earlier failure is passed up without a length check; otherwise reading 2 elements of a
    // 3-element array fails with size 3.
    const Frame f = stack_.back();
    stack_.pop_back();
    if (!ok) return false;
    const std::size_t size = f.container->as_array().size();
    if (f.next < size) return fail(invalid_length(size, expect::fewer_elements));
    return true;
}

bool ValueSource::end_object(bool ok) {
    const Frame f = stack_.back();
    stack_.pop_back();
    if (!ok) return false;
    const std::size_t size = f.container->as_object().size();
    if (f.next < size) return fail(invalid_length(size, "fewer elements in map"));
    return true;
}

bool ValueSource::read_string(std::string& out) {
    if (!current_->is_string()) return wrong_type(expect::string);
    out = current_->as_string();
    return true;
}

bool ValueSource::read_bool(bool& out) {
    if (!current_->is_bool()) return wrong_type(expect::boolean);
    out = current_->as_bool();
    return true;
}

bool ValueSource::read_number(Number& out, std::string_view expected) {
    if (!current_->is_number()) return wrong_type(expected);
    out = current_->number();
    return true;
}

bool ValueSource::read_null(bool& was_null) {
    was_null = current_->is_null();
    return true;
}

// A deep copy of the whole subtree, recursive for nested containers.
bool ValueSource::read_value(Value& out) {
    out = *current_;
    return true;
}

// A variant is either a bare string naming it, or an object with exactly one member whose key
// names it and whose value must be null. `index` is set only on a match.
bool ValueSource::read_variant(std::span<const std::string_view> names, std::size_t& index) {
    auto match = [&](std::string_view name) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) {
                index = i;
                return true;
            }
        return fail(unknown_variant(name, names));
    };
    if (current_->is_string()) return match(current_->as_string());
    if (!current_->is_object() || current_->as_object().size() != 1)
        return fail(std::string(msg::expected_value));
    const Member& m = current_->as_object()[0];
    if (!match(m.key)) return false;
    if (!m.value.is_null()) return fail(invalid_type(describe_value(m.value), expect::unit));
    return true;
}

}  // namespace vesk::json
