#include "platform/json/value.hpp"

#include <cassert>
#include <cstring>

namespace vesk::json {

// ---- Object -------------------------------------------------------------------

const Value* Object::find(std::string_view key) const noexcept {
    for (const Member& m : members_)
        if (m.key.size() == key.size() && std::memcmp(m.key.data(), key.data(), key.size()) == 0)
            return &m.value;
    return nullptr;
}

Value* Object::find(std::string_view key) noexcept {
    return const_cast<Value*>(static_cast<const Object*>(this)->find(key));
}

Value& Object::insert_or_assign(std::string key, Value value) {
    if (Value* existing = find(key)) {
        *existing = std::move(value);
        return *existing;
    }
    return push_back_unique(std::move(key), std::move(value));
}

Value& Object::push_back_unique(std::string key, Value value) {
    members_.push_back(Member{std::move(key), std::move(value)});
    return members_.back().value;
}

bool operator==(const Object& a, const Object& b) { return a.members() == b.members(); }

// ---- Value --------------------------------------------------------------------

Value::Value(Number n) noexcept : kind_(Kind::UInt), u_(0) {
    switch (n.kind) {
        case Number::Kind::UInt: kind_ = Kind::UInt; u_ = n.u; break;
        case Number::Kind::Int: kind_ = Kind::Int; i_ = n.i; break;
        case Number::Kind::Float: kind_ = Kind::Float; f_ = n.f; break;
    }
}

Number Value::number() const noexcept {
    switch (kind_) {
        case Kind::UInt: return Number::from_u64(u_);
        case Kind::Int: { Number n; n.kind = Number::Kind::Int; n.i = i_; return n; }
        case Kind::Float: return Number::from_f64(f_);
        default: assert(false && "not a number"); return Number{};
    }
}

Value::Value(const Value& other) : kind_(Kind::Null), u_(0) { copy_from(other); }

Value& Value::operator=(const Value& other) {
    if (this != &other) {
        Value copy(other);
        destroy();
        move_from(copy);
    }
    return *this;
}

Value& Value::move_assign(Value& other) noexcept {
    if (!owns_memory()) {
        // Nothing held here can own `other`.
        if (this != &other) move_from(other);
        return *this;
    }
    if (this != &other) {
        // Keep `other` alive until it is detached: it may be a child of *this.
        Value taken;
        taken.move_from(other);
        destroy();
        move_from(taken);
    }
    return *this;
}

void Value::move_from(Value& other) noexcept {
    kind_ = other.kind_;
    switch (kind_) {
        case Kind::String: new (&s_) std::string(std::move(other.s_)); other.s_.~basic_string(); break;
        case Kind::Array: new (&a_) json::Array(std::move(other.a_)); other.a_.~vector(); break;
        case Kind::Object: new (&o_) json::Object(std::move(other.o_)); other.o_.~Object(); break;
        default: u_ = other.u_; break;
    }
    other.kind_ = Kind::Null;
    other.u_ = 0;
}

void Value::copy_from(const Value& other) {
    switch (other.kind_) {
        case Kind::String: new (&s_) std::string(other.s_); break;
        case Kind::Array: new (&a_) json::Array(other.a_); break;
        case Kind::Object: new (&o_) json::Object(other.o_); break;
        default: u_ = other.u_; break;
    }
    kind_ = other.kind_;
}

namespace {

// Moves every array or object child of `v` onto `stack`, leaving null in its place.
void detach_container_children(Value& v, std::vector<Value>& stack) {
    if (v.is_array()) {
        for (Value& c : v.as_array())
            if (c.is_array() || c.is_object()) stack.push_back(std::move(c));
    } else if (v.is_object()) {
        for (Member& m : v.as_object())
            if (m.value.is_array() || m.value.is_object()) stack.push_back(std::move(m.value));
    }
}

}  // namespace

void Value::destroy_container_tree() noexcept {
    // Flatten the tree onto a heap stack so that no destructor below recurses: each
    // value popped has its container children detached before it is destroyed.
    try {
        std::vector<Value> stack;
        detach_container_children(*this, stack);
        while (!stack.empty()) {
            Value v = std::move(stack.back());
            stack.pop_back();
            detach_container_children(v, stack);
        }
    } catch (...) {
        // Out of memory while flattening: fall back to plain destruction, which is
        // bounded by the depth of the tree.
    }
}

namespace {

// Up to this depth a tree is destroyed by plain recursion (fast, and bounded by the
// limit); the containers below it are flattened onto a heap stack instead.
constexpr int kRecursiveDestroyDepth = 96;

}  // namespace

void Value::release(int depth) noexcept {
    switch (kind_) {
        case Kind::String: s_.~basic_string(); break;
        case Kind::Array:
            if (depth >= kRecursiveDestroyDepth) destroy_container_tree();
            for (Value& c : a_)
                if (c.owns_memory()) c.release(depth + 1);
            a_.~vector();  // every child owns nothing by now
            break;
        case Kind::Object:
            if (depth >= kRecursiveDestroyDepth) destroy_container_tree();
            for (Member& m : o_)
                if (m.value.owns_memory()) m.value.release(depth + 1);
            o_.~Object();
            break;
        default: break;
    }
    kind_ = Kind::Null;
    u_ = 0;
}

void Value::destroy() noexcept { release(0); }

bool operator==(const Value& a, const Value& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
        case Value::Kind::Null: return true;
        case Value::Kind::Bool: return a.b_ == b.b_;
        case Value::Kind::UInt: return a.u_ == b.u_;
        case Value::Kind::Int: return a.i_ == b.i_;
        case Value::Kind::Float:
            // Bitwise: -0.0 and 0.0 are written differently, so they differ here too.
            return std::memcmp(&a.f_, &b.f_, sizeof(double)) == 0;
        case Value::Kind::String: return a.s_ == b.s_;
        case Value::Kind::Array: return a.a_ == b.a_;
        case Value::Kind::Object: return a.o_ == b.o_;
    }
    return false;
}

}  // namespace vesk::json
