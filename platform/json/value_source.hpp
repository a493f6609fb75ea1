#pragma once
// A value source over an already-parsed JSON value (see record.hpp for the protocol).
// It reads records from a tree the way the text reader reads them from text, with
// these differences:
//   - errors carry no position: the message is the whole error text;
//   - an object cannot repeat a key (the parser kept the last value in the first
//     place), so "duplicate field" never arises;
//   - an array form with more elements than the record has fields fails, after its
//     fields were read, with "invalid length {n}, expected fewer elements in array"
//     where n is the array's whole length (never "trailing characters").
//
// It is also the model for other tree sources (the TOML adapter): keep the same
// method set, yield keys in the tree's own order, and describe values with the
// helpers of messages.hpp.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/value.hpp"

namespace vesk::json {

class ValueSource {
public:
    explicit ValueSource(const Value& root) : current_(&root) {}

    ValueSource(const ValueSource&) = delete;
    ValueSource& operator=(const ValueSource&) = delete;

    bool failed() const noexcept { return failed_; }
    std::string error_text() const { return message_; }
    Error take_error() { return make_error(std::move(message_)); }

    bool fail_deferred(std::string message) { return fail(std::move(message)); }
    bool fail_value(std::string message) { return fail(std::move(message)); }

    bool begin_record(std::string_view record_name, Form& form);
    bool begin_array(std::string_view expected);
    bool begin_object(std::string_view expected);
    bool next_key(std::string_view& key, bool& more);
    bool begin_member() noexcept { return true; }
    void end_member() noexcept {}
    bool next_element(bool& more);
    bool end_array(bool ok);
    bool end_object(bool ok);
    bool end_record(bool ok, Form form) { return form == Form::Object ? end_object(ok) : end_array(ok); }
    // Elements left in the current array (a list reader may reserve room for them).
    std::size_t size_hint() const noexcept;

    bool read_string(std::string& out);
    bool read_bool(bool& out);
    bool read_number(Number& out, std::string_view expected);
    bool read_null(bool& was_null);
    bool read_value(Value& out);
    bool read_variant(std::span<const std::string_view> names, std::size_t& index);

    // Nothing follows a tree's root.
    bool finish() const noexcept { return !failed_; }

private:
    struct Frame {
        const Value* container;
        std::size_t next;
    };

    bool fail(std::string message) {
        if (!failed_) {
            failed_ = true;
            message_ = std::move(message);
        }
        return false;
    }
    bool enter(const Value& v);
    bool wrong_type(std::string_view expected) { return fail(invalid_type(describe_value(*current_), expected)); }

    const Value* current_;
    std::vector<Frame> stack_;
    bool failed_ = false;
    std::string message_;
};

}  // namespace vesk::json
