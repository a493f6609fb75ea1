#pragma once
// The free-form JSON value: null, boolean, number, text, array or object.
//
// Numbers keep their class: an integer that fits unsigned 64-bit is UInt, a negative
// integer that fits signed 64-bit is Int, and every other number ("-0", a fraction or
// exponent, an integer outside both ranges) is a 64-bit Float. Objects keep their
// members in insertion order with unique keys: inserting a key that is already there
// replaces its value in its first place.
//
// A tree is destroyed without recursion (children are moved onto an explicit stack),
// so even a tree built deeper than the reader's nesting limit cannot exhaust the call
// stack when it is dropped. Copying and comparing recurse, which is bounded for every
// tree the reader builds (128 levels).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::json {

// A JSON number as read: its class and its value.
struct Number {
    enum class Kind : std::uint8_t { UInt, Int, Float };
    Kind kind = Kind::UInt;
    union {
        std::uint64_t u;
        std::int64_t i;
        double f;
    };

    Number() : u(0) {}
    static Number from_u64(std::uint64_t v) { Number n; n.kind = Kind::UInt; n.u = v; return n; }
    // A non-negative signed value is held as UInt, so that one integer has one form.
    static Number from_i64(std::int64_t v) {
        if (v >= 0) return from_u64(static_cast<std::uint64_t>(v));
        Number n; n.kind = Kind::Int; n.i = v; return n;
    }
    static Number from_f64(double v) { Number n; n.kind = Kind::Float; n.f = v; return n; }
};

class Value;
struct Member;

using Array = std::vector<Value>;

// An object's members in insertion order; keys are unique.
class Object {
public:
    using iterator = std::vector<Member>::iterator;
    using const_iterator = std::vector<Member>::const_iterator;

    // Defined below, once Member is complete: a vector's special members need their
    // element type whole, and some compilers instantiate them where they are declared.
    Object() noexcept;
    Object(const Object& other);
    Object(Object&& other) noexcept;
    Object& operator=(const Object& other);
    Object& operator=(Object&& other) noexcept;
    ~Object();

    std::size_t size() const noexcept;
    bool empty() const noexcept;
    iterator begin() noexcept;
    iterator end() noexcept;
    const_iterator begin() const noexcept;
    const_iterator end() const noexcept;
    void reserve(std::size_t n);
    const Member& operator[](std::size_t i) const;
    Member& operator[](std::size_t i);

    // The value under `key`, or nullptr.
    const Value* find(std::string_view key) const noexcept;
    Value* find(std::string_view key) noexcept;

    // Sets `key` to `value`: an existing key keeps its place and takes the new value,
    // a new key is appended. Returns the stored value.
    Value& insert_or_assign(std::string key, Value value);

    // Appends a member whose key the caller knows to be new (record writers, the
    // reader after its own duplicate check). Returns the stored value.
    Value& push_back_unique(std::string key, Value value);

    std::vector<Member>& members() noexcept { return members_; }
    const std::vector<Member>& members() const noexcept { return members_; }

private:
    std::vector<Member> members_;
};

class Value {
public:
    enum class Kind : std::uint8_t { Null, Bool, UInt, Int, Float, String, Array, Object };

    Value() noexcept : kind_(Kind::Null), u_(0) {}
    Value(std::nullptr_t) noexcept : Value() {}
    Value(std::string s) : kind_(Kind::String) { new (&s_) std::string(std::move(s)); }
    Value(std::string_view s) : Value(std::string(s)) {}
    Value(const char* s) : Value(std::string(s)) {}
    Value(json::Array a) : kind_(Kind::Array) { new (&a_) json::Array(std::move(a)); }
    Value(json::Object o) : kind_(Kind::Object) { new (&o_) json::Object(std::move(o)); }
    Value(Number n) noexcept;

    static Value null() noexcept { return Value(); }
    static Value boolean(bool b) noexcept { Value v; v.kind_ = Kind::Bool; v.b_ = b; return v; }
    static Value u64(std::uint64_t n) noexcept { Value v; v.kind_ = Kind::UInt; v.u_ = n; return v; }
    static Value i64(std::int64_t n) noexcept { return Value(Number::from_i64(n)); }
    static Value f64(double n) noexcept { Value v; v.kind_ = Kind::Float; v.f_ = n; return v; }
    static Value array() { return Value(json::Array{}); }
    static Value object() { return Value(json::Object{}); }

    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value() {
        if (owns_memory()) destroy();
    }

    Kind kind() const noexcept { return kind_; }
    bool is_null() const noexcept { return kind_ == Kind::Null; }
    bool is_bool() const noexcept { return kind_ == Kind::Bool; }
    bool is_number() const noexcept { return kind_ == Kind::UInt || kind_ == Kind::Int || kind_ == Kind::Float; }
    bool is_string() const noexcept { return kind_ == Kind::String; }
    bool is_array() const noexcept { return kind_ == Kind::Array; }
    bool is_object() const noexcept { return kind_ == Kind::Object; }

    // Accessors; calling one for another kind is a programming error (asserted).
    bool as_bool() const noexcept { return b_; }
    std::uint64_t as_u64() const noexcept { return u_; }
    std::int64_t as_i64() const noexcept { return i_; }
    double as_f64() const noexcept { return f_; }
    Number number() const noexcept;
    const std::string& as_string() const& noexcept { return s_; }
    std::string& as_string() & noexcept { return s_; }
    const json::Array& as_array() const& noexcept { return a_; }
    json::Array& as_array() & noexcept { return a_; }
    const json::Object& as_object() const& noexcept { return o_; }
    json::Object& as_object() & noexcept { return o_; }

    // Deep equality: same kind and same content; objects compare members in order.
    // Numbers of different classes are different values (1 and 1.0 differ).
    friend bool operator==(const Value& a, const Value& b);

private:
    // The reader builds values in place, into values that hold null.
    friend class Reader;

    bool owns_memory() const noexcept { return kind_ >= Kind::String; }
    // Makes this value (which must hold null) an empty string and returns it.
    std::string& emplace_string() noexcept {
        new (&s_) std::string();
        kind_ = Kind::String;
        return s_;
    }
    // Makes this value (which must hold null) a copy of `text`.
    void emplace_string(std::string_view text) {
        new (&s_) std::string(text);
        kind_ = Kind::String;
    }
    // Makes this value (which must hold null) an empty array or object and returns it.
    json::Array& emplace_array() noexcept {
        new (&a_) json::Array();
        kind_ = Kind::Array;
        return a_;
    }
    json::Object& emplace_object() noexcept {
        new (&o_) json::Object();
        kind_ = Kind::Object;
        return o_;
    }
    // Takes the content of `other`, which owns no memory, into this value, which owns
    // none either, and leaves `other` null.
    void take_scalar(Value& other) noexcept {
        kind_ = other.kind_;
        u_ = other.u_;
        other.kind_ = Kind::Null;
        other.u_ = 0;
    }
    Value& move_assign(Value& other) noexcept;
    void destroy() noexcept;
    void move_from(Value& other) noexcept;
    void copy_from(const Value& other);
    void destroy_container_tree() noexcept;
    // Destroys the content and leaves null; `depth` is how deep this value lies below
    // the value whose destruction started.
    void release(int depth) noexcept;

    Kind kind_;
    union {
        bool b_;
        std::uint64_t u_;
        std::int64_t i_;
        double f_;
        std::string s_;
        json::Array a_;
        json::Object o_;
    };
};

struct Member {
    std::string key;
    Value value;
    friend bool operator==(const Member& a, const Member& b) { return a.key == b.key && a.value == b.value; }
};

// Moves of values that own nothing are the common case when trees are built: they
// stay inline.
inline Value::Value(Value&& other) noexcept : kind_(Kind::Null), u_(0) {
    if (other.owns_memory()) move_from(other);
    else take_scalar(other);
}

inline Value& Value::operator=(Value&& other) noexcept {
    if (owns_memory() || other.owns_memory()) return move_assign(other);
    if (this != &other) take_scalar(other);
    return *this;
}

inline Object::Object() noexcept = default;
inline Object::Object(const Object& other) = default;
inline Object::Object(Object&& other) noexcept = default;
inline Object& Object::operator=(const Object& other) = default;
inline Object& Object::operator=(Object&& other) noexcept = default;
inline Object::~Object() = default;

inline std::size_t Object::size() const noexcept { return members_.size(); }
inline bool Object::empty() const noexcept { return members_.empty(); }
inline Object::iterator Object::begin() noexcept { return members_.begin(); }
inline Object::iterator Object::end() noexcept { return members_.end(); }
inline Object::const_iterator Object::begin() const noexcept { return members_.begin(); }
inline Object::const_iterator Object::end() const noexcept { return members_.end(); }
inline void Object::reserve(std::size_t n) { members_.reserve(n); }
inline const Member& Object::operator[](std::size_t i) const { return members_[i]; }
inline Member& Object::operator[](std::size_t i) { return members_[i]; }

bool operator==(const Object& a, const Object& b);

}  // namespace vesk::json
