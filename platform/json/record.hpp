#pragma once
// Records: declared once as a table, read strictly from JSON text (or from any other
// value source), written compactly, turned into JSON values.
//
// ==== Declaring a record ==============================================================
//
// A record is a plain struct plus one table, found by argument-dependent lookup as
// `json_record(json::Tag<R>)` in the struct's own namespace. The table lists the keys
// in declared order (the order of the array form, of the key list in "unknown field"
// messages, and of the written object). An enumeration is a scoped enum whose values
// are 0..N-1 in declared order, plus `json_enum(json::Tag<E>)`.
//
//     namespace vesk::facts {
//
//     enum class Mode : std::uint8_t { Fast, Slow };
//     constexpr auto json_enum(json::Tag<Mode>) { return json::enumeration<Mode>("fast", "slow"); }
//
//     struct Part {
//         std::string name;
//     };
//     constexpr auto json_record(json::Tag<Part>) {
//         return json::record<Part>("Part", json::field("name", &Part::name, json::required));
//     }
//
//     struct Example {
//         std::string title;                        // text, required
//         std::string kind;                         // text, defaulted, second key "data_kind"
//         std::uint32_t count = 0;                  // u32, defaulted
//         std::uint64_t size = 0;                   // u64, required
//         bool enabled = false;                     // boolean, defaulted
//         std::optional<std::string> note;          // optional: element needed in array form
//         std::optional<Mode> mode;                 // optional enumeration, may be cut
//         Mode speed = Mode::Fast;                  // enumeration, defaulted
//         std::vector<std::string> tags;            // list of text
//         std::map<std::string, std::uint32_t> limits;  // sorted map; a repeated key keeps its last value
//         std::vector<Part> parts;                  // list of records
//         std::optional<Part> main_part;            // optional record
//         json::Value extra;                        // free-form value (null when absent)
//         std::uint32_t schema = 2;                 // u32 with a check made as soon as it is read
//     };
//
//     inline std::string check_schema(const std::uint32_t& v) {
//         return v == 2 ? std::string() : "unsupported schema " + std::to_string(v);
//     }
//     inline Example make_default_example() { Example e; e.kind = "plain"; return e; }
//
//     constexpr auto json_record(json::Tag<Example>) {
//         using json::field;
//         return json::record<Example>("Example",
//                    field("title", &Example::title, json::required),
//                    field("kind", &Example::kind, json::defaulted).also("data_kind"),
//                    field("count", &Example::count, json::defaulted),
//                    field("size", &Example::size, json::required),
//                    field("enabled", &Example::enabled, json::defaulted),
//                    field("note", &Example::note, json::optional),
//                    field("mode", &Example::mode, json::defaulted),   // optional that may be cut
//                    field("speed", &Example::speed, json::defaulted),
//                    field("tags", &Example::tags, json::defaulted),
//                    field("limits", &Example::limits, json::defaulted),
//                    field("parts", &Example::parts, json::defaulted),
//                    field("main_part", &Example::main_part, json::optional),
//                    field("extra", &Example::extra, json::defaulted),
//                    field("schema", &Example::schema, json::defaulted).checked(&check_schema))
//             .defaults(&make_default_example);
//     }
//
//     }  // namespace vesk::facts
//
// Then, with no further code:
//     Result<Example> r = json::parse<Example>(text);        // whole text, positions in errors
//     Result<Example> r = json::read_json<Example>(reader);   // one value inside a larger read
//     Result<std::vector<Example>> r = json::from_value<std::vector<Example>>(value);  // tree, no positions
//     std::string s = json::to_json(example);                 // compact, keys in declared order
//     json::Value v = json::to_value(example);
//     Result<std::size_t> i = json::match_field<Example>("count");   // the key matcher
//
// ==== Field kinds ======================================================================
//
//   json::required   the key must appear ("missing field `{}`", decided at "}": the first
//                    absent required key in declared order); in the array form the
//                    element must be present ("invalid length {i}, expected struct R
//                    with N elements", i = the field's zero-based position).
//   json::defaulted  an absent key, or an array form that ends before the element, keeps
//                    the record default's value. For a std::optional member this is
//                    "optional, may be cut".
//   json::optional   std::optional members only: an absent key is none; in the array form
//                    the element must still be present (it may be null).
// The record default is `R{}` (member initialisers), or what `.defaults(&make)` returns;
// a record read always starts from it, so a nested record given as `{}` takes its own
// defaults, not those of the record around it.
//
// null is a value only for std::optional members (none) and for json::Value members
// (the null value); for every other field a present null fails with the field's type
// error ("invalid type: null, expected a string", "... expected struct R", and
// "expected value" for an enumeration).
//
// Field types and the expectation named in their type errors:
//   std::string "a string" · bool "a boolean" · std::uint32_t "u32" (negative or above
//   4294967295: "invalid value: integer `{}`"; fraction, exponent, -0 or beyond 64 bits:
//   "invalid type: floating point `{}`") · std::uint64_t "u64" · std::vector<E> "a
//   sequence" · std::map<std::string, V> "a map" · json::Value (anything) ·
//   std::optional<X> (null or X) · enumerations (see Reader::read_variant) · records
//   "struct R".
//
// Per-field options: `.also("second_key")` accepts a second key on input (both fill the
// field; a repeat of either fails naming the first key; the expectation list shows
// both keys in byte order); `.checked(fn)` runs `std::string fn(const M&)` right after
// the value is read and fails with its text when not empty (positioned like a record
// error). `json::field_as<MyCodec>(...)` reads and writes a field with a codec of its
// own (a struct with static `read(source, M&)`, `write(std::string&, const M&)` and
// `to_value(const M&)`).
//
// ==== Value sources =====================================================================
//
// The reading algorithm is written once, over any type with the methods of
// `json::Source` below. `json::Reader` reads JSON text (errors end with " at line {}
// column {}"); `json::ValueSource` reads an already-parsed json::Value (no positions);
// a TOML adapter implements the same methods over its own tree. Every method returns
// false on failure with the error kept in the source; the algorithm only ever raises
// errors through `fail_deferred` (key and record errors: unknown, duplicate and missing
// fields, invalid length, field checks) and `fail_value` (the u32/u64 range checks on a
// number just read).
//
// The call sequence for one record:
//     begin_record(name, form)
//     object form: repeat { next_key(key, more); if !more break;
//                           [match the key, refuse duplicates]
//                           begin_member(); <read the value>; end_member(); }
//     array form:  per field { next_element(more); if more <read the value> else default }
//     end_record(ok, form)
// Lists: begin_array("a sequence"), next_element..., end_array(ok). Maps:
// begin_object("a map"), next_key / begin_member / value / end_member..., end_object(ok).
// A source may track a key path with begin_member/end_member: after a failure
// end_member is not called, so the path then names the failing value.

#include <algorithm>
#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/json/messages.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/value.hpp"
#include "platform/json/value_source.hpp"
#include "platform/json/writer.hpp"

namespace vesk::json {

// ---- The source protocol -------------------------------------------------------

template <class S>
concept Source = requires(S& s, std::string& str, std::string_view& key, std::string_view sv, bool& flag,
                          Form& form, Number& number, Value& value, std::span<const std::string_view> names,
                          std::size_t& index) {
    { s.fail_deferred(std::string()) } -> std::same_as<bool>;
    { s.fail_value(std::string()) } -> std::same_as<bool>;
    { s.begin_record(sv, form) } -> std::same_as<bool>;
    { s.begin_array(sv) } -> std::same_as<bool>;
    { s.begin_object(sv) } -> std::same_as<bool>;
    { s.next_key(key, flag) } -> std::same_as<bool>;
    { s.begin_member() } -> std::same_as<bool>;
    s.end_member();
    { s.next_element(flag) } -> std::same_as<bool>;
    { s.end_array(true) } -> std::same_as<bool>;
    { s.end_object(true) } -> std::same_as<bool>;
    { s.end_record(true, form) } -> std::same_as<bool>;
    { s.size_hint() } -> std::convertible_to<std::size_t>;
    { s.read_string(str) } -> std::same_as<bool>;
    { s.read_bool(flag) } -> std::same_as<bool>;
    { s.read_number(number, sv) } -> std::same_as<bool>;
    { s.read_null(flag) } -> std::same_as<bool>;
    { s.read_value(value) } -> std::same_as<bool>;
    { s.read_variant(names, index) } -> std::same_as<bool>;
    { s.take_error() } -> std::same_as<Error>;
};

// ---- Declarations --------------------------------------------------------------

template <class T>
struct Tag {};

// Found by argument-dependent lookup in the namespace of each record and enumeration.
void json_record();
void json_enum();

enum class Presence : std::uint8_t { Required, Defaulted, Optional };
inline constexpr Presence required = Presence::Required;
inline constexpr Presence defaulted = Presence::Defaulted;
inline constexpr Presence optional = Presence::Optional;

// How one type is read, written and turned into a value. Specialised below for the
// field types; records and enumerations get theirs from their tables.
template <class T>
struct Codec;

template <class T>
struct is_std_optional : std::false_type {};
template <class X>
struct is_std_optional<std::optional<X>> : std::true_type {};

template <class T, class M, class C = Codec<M>>
struct Field {
    using record_type = T;
    using member_type = M;
    using codec = C;

    std::string_view key;
    M T::*member;
    Presence presence;
    std::string_view alias{};
    std::string (*check)(const M&) = nullptr;

    // A second key accepted on input for this field.
    constexpr Field also(std::string_view second_key) const {
        Field f = *this;
        f.alias = second_key;
        return f;
    }
    // A check made right after the value is read: an empty text accepts it.
    constexpr Field checked(std::string (*fn)(const M&)) const {
        Field f = *this;
        f.check = fn;
        return f;
    }
};

template <class T, class M>
constexpr Field<T, M> field(std::string_view key, M T::*member, Presence presence) {
    return Field<T, M>{key, member, presence};
}

template <class C, class T, class M>
constexpr Field<T, M, C> field_as(std::string_view key, M T::*member, Presence presence) {
    return Field<T, M, C>{key, member, presence};
}

template <class T, class... Fs>
struct RecordTable {
    std::string_view name;
    std::tuple<Fs...> fields;
    T (*make_default)() = nullptr;
    // Whether `make_default` was set. Kept apart because comparing a function's
    // address with null is not a constant expression in instrumented (sanitizer) builds.
    bool has_make_default = false;

    // The record's default, from which every field that is not read takes its value.
    constexpr RecordTable defaults(T (*make)()) const {
        RecordTable r = *this;
        r.make_default = make;
        r.has_make_default = true;
        return r;
    }
};

template <class T, class... Fs>
constexpr RecordTable<T, Fs...> record(std::string_view name, Fs... fields) {
    static_assert(sizeof...(Fs) <= 64, "a record has at most 64 fields");
    static_assert((std::is_same_v<typename Fs::record_type, T> && ...), "every field must belong to the record");
    return RecordTable<T, Fs...>{name, std::tuple<Fs...>(fields...), nullptr, false};
}

template <class E, std::size_t N>
struct EnumTable {
    std::array<std::string_view, N> names;
};

template <class E, class... Names>
constexpr EnumTable<E, sizeof...(Names)> enumeration(Names... names) {
    static_assert(std::is_enum_v<E>);
    return EnumTable<E, sizeof...(Names)>{{std::string_view(names)...}};
}

template <class T>
concept JsonRecord = std::is_class_v<T> && requires { json_record(Tag<T>{}); };
template <class T>
concept JsonEnum = std::is_enum_v<T> && requires { json_enum(Tag<T>{}); };

template <JsonRecord T>
inline constexpr auto record_table = json_record(Tag<T>{});
template <JsonEnum E>
inline constexpr auto enum_table = json_enum(Tag<E>{});

// ---- What a table implies, computed once per record ------------------------------

namespace detail {

constexpr bool plain_key(std::string_view key) {
    for (char c : key)
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

}  // namespace detail

template <JsonRecord T>
struct RecordInfo {
    static constexpr const auto& table = record_table<T>;
    static constexpr std::size_t size = std::tuple_size_v<std::remove_cvref_t<decltype(table.fields)>>;

    static constexpr std::array<std::string_view, size> keys = std::apply(
        [](const auto&... f) { return std::array<std::string_view, size>{f.key...}; }, table.fields);

    static constexpr std::size_t name_count =
        std::apply([](const auto&... f) { return ((f.alias.empty() ? std::size_t{1} : std::size_t{2}) + ... + 0); },
                   table.fields);

    // The key list of "unknown field" messages: declared order, a field's two keys in
    // byte order.
    static constexpr std::array<std::string_view, name_count> expected_keys = [] {
        std::array<std::string_view, name_count> out{};
        std::size_t n = 0;
        std::apply(
            [&](const auto&... f) {
                ((f.alias.empty() ? void(out[n++] = f.key)
                                  : (void(out[n++] = std::min(f.key, f.alias)), void(out[n++] = std::max(f.key, f.alias)))),
                 ...);
            },
            table.fields);
        return out;
    }();

    // Bit i: field i fails when its key is absent.
    static constexpr std::uint64_t required_mask = [] {
        std::uint64_t m = 0;
        std::size_t i = 0;
        std::apply([&](const auto&... f) { ((m |= (f.presence == Presence::Required ? std::uint64_t{1} << i : 0), ++i), ...); },
                   table.fields);
        return m;
    }();

    static constexpr bool valid = [] {
        bool ok = true;
        std::apply(
            [&](const auto&... f) {
                ((ok = ok && detail::plain_key(f.key) &&
                       (f.presence != Presence::Optional || is_std_optional<typename std::remove_cvref_t<decltype(f)>::member_type>::value) &&
                       (f.presence != Presence::Required || !is_std_optional<typename std::remove_cvref_t<decltype(f)>::member_type>::value)),
                 ...);
            },
            table.fields);
        return ok;
    }();
    static_assert(valid, "record table: keys must be plain text, json::optional is for std::optional members, "
                         "and a std::optional member cannot be json::required");
};

template <JsonRecord T>
T default_record() {
    constexpr const auto& table = record_table<T>;
    if (table.make_default != nullptr) return table.make_default();
    return T{};
}

// ---- The reading algorithm ----------------------------------------------------------

namespace detail {

template <Source S, class F, class T>
bool read_field(S& s, T& out, const F& f) {
    auto& member = out.*(f.member);
    if (!F::codec::read(s, member)) return false;
    if (f.check != nullptr) {
        std::string problem = f.check(member);
        if (!problem.empty()) return s.fail_deferred(std::move(problem));
    }
    return true;
}

template <JsonRecord T>
constexpr int match_index(std::string_view key) noexcept {
    int found = -1;
    int i = 0;
    std::apply(
        [&](const auto&... f) {
            ((found < 0 && (f.key == key || (!f.alias.empty() && f.alias == key)) ? void(found = i) : void(), ++i), ...);
        },
        RecordInfo<T>::table.fields);
    return found;
}

// Whether no two fields share a key or an alias, so that a key names at most one field.
template <JsonRecord T>
constexpr bool names_distinct() {
    const auto& names = RecordInfo<T>::expected_keys;
    for (std::size_t i = 0; i < names.size(); ++i)
        for (std::size_t j = i + 1; j < names.size(); ++j)
            if (names[i] == names[j]) return false;
    return true;
}

// Whether `key` is field `index`'s key or alias, each compared with a known length.
template <JsonRecord T, std::size_t... I>
bool is_field_key(std::string_view key, std::size_t index, std::index_sequence<I...>) noexcept {
    bool is = false;
    (void)((index == I ? (is = [&](const auto& f) { return f.key == key || (!f.alias.empty() && f.alias == key); }(
                              std::get<I>(RecordInfo<T>::table.fields)),
                          true)
                       : false) ||
           ...);
    return is;
}

template <Source S, JsonRecord T, std::size_t... I>
bool read_field_at(S& s, T& out, std::size_t index, std::index_sequence<I...>) {
    bool ok = false;
    (void)((index == I ? (ok = read_field(s, out, std::get<I>(RecordInfo<T>::table.fields)), true) : false) || ...);
    return ok;
}

template <Source S, JsonRecord T>
bool read_object_form(S& s, T& out) {
    using Info = RecordInfo<T>;
    std::uint64_t seen = 0;
    // Members mostly come in the table's order: the field after the last one read is
    // tried first, and when names are distinct, a key that is its name names no other.
    std::size_t expected = 0;
    for (;;) {
        std::string_view key;
        bool more = false;
        if (!s.next_key(key, more)) return false;
        if (!more) break;
        int i;
        if constexpr (names_distinct<T>()) {
            i = expected < Info::size && is_field_key<T>(key, expected, std::make_index_sequence<Info::size>{})
                    ? static_cast<int>(expected)
                    : match_index<T>(key);
        } else {
            i = match_index<T>(key);
        }
        expected = static_cast<std::size_t>(i) + 1;
        if (i < 0) return s.fail_deferred(unknown_field(key, Info::expected_keys));
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (seen & bit) return s.fail_deferred(duplicate_field(Info::keys[static_cast<std::size_t>(i)]));
        seen |= bit;
        if (!s.begin_member()) return false;
        if (!read_field_at(s, out, static_cast<std::size_t>(i), std::make_index_sequence<Info::size>{})) return false;
        s.end_member();
    }
    const std::uint64_t missing = Info::required_mask & ~seen;
    if (missing != 0) return s.fail_deferred(missing_field(Info::keys[static_cast<std::size_t>(std::countr_zero(missing))]));
    return true;
}

template <std::size_t I, Source S, JsonRecord T>
bool read_element(S& s, T& out) {
    using Info = RecordInfo<T>;
    const auto& f = std::get<I>(Info::table.fields);
    bool more = false;
    if (!s.next_element(more)) return false;
    if (more) return read_field(s, out, f);
    if (f.presence == Presence::Defaulted) return true;
    return s.fail_deferred(invalid_length(I, struct_with_elements(Info::table.name, Info::size)));
}

template <Source S, JsonRecord T, std::size_t... I>
bool read_array_form(S& s, T& out, std::index_sequence<I...>) {
    return (read_element<I>(s, out) && ...);
}

// Reads a record into `out`, which must already hold the record's default.
template <Source S, JsonRecord T>
bool read_record_into_default(S& s, T& out) {
    using Info = RecordInfo<T>;
    Form form = Form::Object;
    if (!s.begin_record(Info::table.name, form)) return false;
    const bool ok = form == Form::Object ? read_object_form(s, out)
                                         : read_array_form(s, out, std::make_index_sequence<Info::size>{});
    return s.end_record(ok, form);
}

template <Source S, JsonRecord T>
bool read_record(S& s, T& out) {
    out = default_record<T>();
    return read_record_into_default(s, out);
}

template <Source S>
bool unsigned_from_number(S& s, const Number& n, std::uint64_t max, std::string_view expected, std::uint64_t& out) {
    switch (n.kind) {
        case Number::Kind::UInt:
            if (n.u <= max) {
                out = n.u;
                return true;
            }
            return s.fail_value(invalid_value(describe_number(n), expected));
        case Number::Kind::Int:
            return s.fail_value(invalid_value(describe_number(n), expected));
        case Number::Kind::Float:
            break;
    }
    return s.fail_value(invalid_type(describe_number(n), expected));
}

template <JsonRecord T>
void write_record(std::string& out, const T& v) {
    out.push_back('{');
    bool first = true;
    std::apply(
        [&](const auto&... f) {
            ((first ? void(first = false) : out.push_back(','), out.push_back('"'), out.append(f.key), out.append("\":"),
              std::remove_cvref_t<decltype(f)>::codec::write(out, v.*(f.member))),
             ...);
        },
        RecordInfo<T>::table.fields);
    out.push_back('}');
}

template <JsonRecord T>
Value record_to_value(const T& v) {
    Object o;
    o.reserve(RecordInfo<T>::size);
    std::apply(
        [&](const auto&... f) {
            (o.push_back_unique(std::string(f.key), std::remove_cvref_t<decltype(f)>::codec::to_value(v.*(f.member))),
             ...);
        },
        RecordInfo<T>::table.fields);
    return Value(std::move(o));
}

}  // namespace detail

// ---- Codecs of the field types ----------------------------------------------------------

template <class T>
struct Codec {
    static_assert(sizeof(T) == 0, "no JSON codec for this type: declare json_record or json_enum for it");
};

template <>
struct Codec<std::string> {
    template <Source S>
    static bool read(S& s, std::string& out) { return s.read_string(out); }
    static void write(std::string& out, const std::string& v) { write_string(out, v); }
    static Value to_value(const std::string& v) { return Value(v); }
};

template <>
struct Codec<bool> {
    template <Source S>
    static bool read(S& s, bool& out) { return s.read_bool(out); }
    static void write(std::string& out, bool v) { write_bool(out, v); }
    static Value to_value(bool v) { return Value::boolean(v); }
};

template <>
struct Codec<std::uint32_t> {
    template <Source S>
    static bool read(S& s, std::uint32_t& out) {
        Number n;
        if (!s.read_number(n, expect::u32)) return false;
        std::uint64_t v = 0;
        if (!detail::unsigned_from_number(s, n, 0xFFFFFFFFull, expect::u32, v)) return false;
        out = static_cast<std::uint32_t>(v);
        return true;
    }
    static void write(std::string& out, std::uint32_t v) { write_u64(out, v); }
    static Value to_value(std::uint32_t v) { return Value::u64(v); }
};

template <>
struct Codec<std::uint64_t> {
    template <Source S>
    static bool read(S& s, std::uint64_t& out) {
        Number n;
        if (!s.read_number(n, expect::u64)) return false;
        return detail::unsigned_from_number(s, n, ~std::uint64_t{0}, expect::u64, out);
    }
    static void write(std::string& out, std::uint64_t v) { write_u64(out, v); }
    static Value to_value(std::uint64_t v) { return Value::u64(v); }
};

template <>
struct Codec<Value> {
    template <Source S>
    static bool read(S& s, Value& out) { return s.read_value(out); }
    static void write(std::string& out, const Value& v) { write_value(out, v); }
    static Value to_value(const Value& v) { return v; }
};

template <class X>
struct Codec<std::optional<X>> {
    template <Source S>
    static bool read(S& s, std::optional<X>& out) {
        bool was_null = false;
        if (!s.read_null(was_null)) return false;
        if (was_null) {
            out.reset();
            return true;
        }
        if (!out) out.emplace();
        return Codec<X>::read(s, *out);
    }
    static void write(std::string& out, const std::optional<X>& v) {
        if (v) Codec<X>::write(out, *v);
        else write_null(out);
    }
    static Value to_value(const std::optional<X>& v) { return v ? Codec<X>::to_value(*v) : Value(); }
};

template <class E, class A>
struct Codec<std::vector<E, A>> {
    static_assert(!std::is_same_v<E, bool>, "use another element type than bool for lists");

    template <Source S>
    static bool read(S& s, std::vector<E, A>& out) {
        out.clear();
        if (!s.begin_array(expect::sequence)) return false;
        // A tree knows its length; reserve for it, but never more than about a
        // megabyte up front.
        if (const std::size_t hint = s.size_hint()) {
            out.reserve(std::min<std::size_t>(hint, std::max<std::size_t>(1, (std::size_t{1} << 20) / sizeof(E))));
            return s.end_array(read_elements(s, out));
        }
        // Text does not tell the length before the end. The elements are read into a
        // list kept for this element type (grown by doubling once, then reused), and
        // moved from there into a list of exactly their number: a large request holds
        // many short lists, whose doubling would leave a third of them unused. A list of
        // this type nested in one being read reads straight into `out`. A list of more
        // than a megabyte (the request's models) is handed over with the room it grew
        // instead of moved element by element: there are few such lists, the room past
        // their elements was never written, and the move would write every element again.
        static thread_local std::vector<E, A> spare;
        static thread_local bool spare_busy = false;
        if (spare_busy) return s.end_array(read_elements(s, out));
        struct Lent {
            ~Lent() {
                spare.clear();
                // A long list's room is not kept for the next one.
                if (spare.capacity() * sizeof(E) > kSpareKeptBytes) std::vector<E, A>().swap(spare);
                spare_busy = false;
            }
        } lent;
        spare_busy = true;
        const bool ok = read_elements(s, spare);
        if (spare.capacity() * sizeof(E) > kHandedOverBytes) {
            out.swap(spare);
        } else {
            out.reserve(spare.size());
            out.insert(out.end(), std::make_move_iterator(spare.begin()), std::make_move_iterator(spare.end()));
        }
        return s.end_array(ok);
    }
    static constexpr std::size_t kSpareKeptBytes = 64 * 1024;
    static constexpr std::size_t kHandedOverBytes = std::size_t{1} << 20;

    template <Source S>
    static bool read_elements(S& s, std::vector<E, A>& out) {
        for (;;) {
            bool more = false;
            if (!s.next_element(more)) return false;
            if (!more) return true;
            if (out.capacity() == 0) out.reserve(4);
            if (!read_element(s, out)) return false;
        }
    }

    // Reads one element onto the end of `out`.
    template <Source S>
    static bool read_element(S& s, std::vector<E, A>& out) {
        if constexpr (JsonRecord<E>) {
            // Made in place when the default is the plain one.
            if constexpr (!record_table<E>.has_make_default) out.emplace_back();
            else out.push_back(default_record<E>());
            return detail::read_record_into_default(s, out.back());
        } else {
            out.emplace_back();
            return Codec<E>::read(s, out.back());
        }
    }

    static void write(std::string& out, const std::vector<E, A>& v) {
        out.push_back('[');
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out.push_back(',');
            Codec<E>::write(out, v[i]);
        }
        out.push_back(']');
    }
    static Value to_value(const std::vector<E, A>& v) {
        Array a;
        a.reserve(v.size());
        for (const E& e : v) a.push_back(Codec<E>::to_value(e));
        return Value(std::move(a));
    }
};

// A list of records that makes most of its text (a request's models), for
// json::field_as. Read from text, it is read straight into its own room, which is
// sized once its first elements are read: the text left at the bytes per element so
// far, and never more bytes than that text. Each element is then written once, where
// a list grown by doubling moves every element again long after it was read (a memory
// miss for each, and for a record holding a map one more for the map's root). The room
// past its last element, when the list ends before the text does, is never written.
// Read from a tree it is an ordinary list.
template <class E>
struct LongListCodec {
    static_assert(JsonRecord<E>);
    using List = std::vector<E>;

    template <Source S>
    static bool read(S& s, List& out) {
        if constexpr (requires { s.offset(); s.remaining(); }) {
            out.clear();
            if (!s.begin_array(expect::sequence)) return false;
            const std::size_t start = s.offset();
            bool ok = true;
            for (;;) {
                bool more = false;
                if (!s.next_element(more)) {
                    ok = false;
                    break;
                }
                if (!more) break;
                if (out.size() == kSizedAfter) {
                    // Never more room than the text left takes, whatever the first
                    // elements' size says.
                    const std::size_t per_element =
                        std::max({std::size_t{1}, (s.offset() - start) / kSizedAfter, sizeof(E)});
                    out.reserve(kSizedAfter + s.remaining() / per_element + 1);
                } else if (out.capacity() == 0) {
                    out.reserve(kSizedAfter);
                }
                if (!Codec<List>::read_element(s, out)) {
                    ok = false;
                    break;
                }
            }
            return s.end_array(ok);
        } else {
            return Codec<List>::read(s, out);
        }
    }
    static void write(std::string& out, const List& v) { Codec<List>::write(out, v); }
    static Value to_value(const List& v) { return Codec<List>::to_value(v); }

private:
    static constexpr std::size_t kSizedAfter = 64;
};

template <class V, class Cmp, class A>
struct Codec<std::map<std::string, V, Cmp, A>> {
    using Map = std::map<std::string, V, Cmp, A>;

    template <Source S>
    static bool read(S& s, Map& out) {
        out.clear();
        if (!s.begin_object(expect::map)) return false;
        bool ok = true;
        for (;;) {
            std::string_view key_view;
            bool more = false;
            if (!s.next_key(key_view, more)) {
                ok = false;
                break;
            }
            if (!more) break;
            std::string key(key_view);  // owned before the value is read
            if (!s.begin_member()) {
                ok = false;
                break;
            }
            V value{};
            if (!Codec<V>::read(s, value)) {
                ok = false;
                break;
            }
            s.end_member();
            out.insert_or_assign(std::move(key), std::move(value));
        }
        return s.end_object(ok);
    }
    static void write(std::string& out, const Map& m) {
        out.push_back('{');
        bool first = true;
        for (const auto& [k, v] : m) {
            if (!first) out.push_back(',');
            first = false;
            write_string(out, k);
            out.push_back(':');
            Codec<V>::write(out, v);
        }
        out.push_back('}');
    }
    static Value to_value(const Map& m) {
        Object o;
        o.reserve(m.size());
        for (const auto& [k, v] : m) o.push_back_unique(k, Codec<V>::to_value(v));
        return Value(std::move(o));
    }
};

template <class E>
    requires JsonEnum<E>
struct Codec<E> {
    static constexpr const auto& names = enum_table<E>.names;

    template <Source S>
    static bool read(S& s, E& out) {
        std::size_t index = 0;
        if (!s.read_variant(std::span<const std::string_view>(names), index)) return false;
        out = static_cast<E>(index);
        return true;
    }
    static std::string_view name(E v) { return names[static_cast<std::size_t>(v)]; }
    static void write(std::string& out, E v) { write_string(out, name(v)); }
    static Value to_value(E v) { return Value(std::string(name(v))); }
};

template <class T>
    requires JsonRecord<T>
struct Codec<T> {
    template <Source S>
    static bool read(S& s, T& out) { return detail::read_record(s, out); }
    static void write(std::string& out, const T& v) { detail::write_record(out, v); }
    static Value to_value(const T& v) { return detail::record_to_value(v); }
};

// ---- Entry points ----------------------------------------------------------------------

// Reads one T at the source's position: false on failure, the error kept in `s`.
template <class T, Source S>
bool read(S& s, T& out) {
    return Codec<T>::read(s, out);
}

// Reads one T at the text reader's position; the error text carries the position.
template <class T>
Result<T> read_json(Reader& reader) {
    T out{};
    if (!Codec<T>::read(reader, out)) return reader.take_error();
    return out;
}

// Reads a whole text as one T; nothing but white space may follow it.
template <class T>
Result<T> parse(std::string_view text) {
    Reader reader(text);
    T out{};
    if (!Codec<T>::read(reader, out) || !reader.finish()) return reader.take_error();
    return out;
}

// Reads one T from a parsed value; errors carry no position.
template <class T>
Result<T> from_value(const Value& value) {
    ValueSource source(value);
    T out{};
    if (!Codec<T>::read(source, out)) return source.take_error();
    return out;
}

// Appends the compact JSON text of `v`: records with every key in declared order (an
// absent optional as null), maps in key order, values in stored order.
template <class T>
void write(std::string& out, const T& v) {
    Codec<T>::write(out, v);
}

template <class T>
std::string to_json(const T& v) {
    std::string out;
    Codec<T>::write(out, v);
    return out;
}

// The JSON value of `v`: records as objects in declared order.
template <class T>
Value to_value(const T& v) {
    return Codec<T>::to_value(v);
}

// The key matcher of a record: the field's position in declared order, or the
// "unknown field `{}`, expected {}" error.
template <JsonRecord T>
Result<std::size_t> match_field(std::string_view key) {
    const int i = detail::match_index<T>(key);
    if (i < 0) return make_error(unknown_field(key, RecordInfo<T>::expected_keys));
    return static_cast<std::size_t>(i);
}

// The variant name of an enumeration value.
template <JsonEnum E>
std::string_view variant_name(E v) {
    return Codec<E>::name(v);
}

// The variant matcher of an enumeration: the variant, or "unknown variant `{}`,
// expected {}".
template <JsonEnum E>
Result<E> match_variant(std::string_view name) {
    const auto& names = enum_table<E>.names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<E>(i);
    return make_error(unknown_variant(name, std::span<const std::string_view>(names)));
}

}  // namespace vesk::json

// ---- Compiled once ---------------------------------------------------------------------
// A record's reading from JSON text, its writing and its value are otherwise compiled
// again in every source file that reads or writes a record holding it, which for the
// requests is most of the fact records. VESK_JSON_EXTERN_RECORD(T), written at global
// scope after T's table, has every such file call one copy instead, the one that
// VESK_JSON_INSTANTIATE_RECORD(T) compiles in the record's own source file.
#define VESK_JSON_RECORD_CODE_(how, T)                                                                  \
    how bool ::vesk::json::detail::read_record_into_default<::vesk::json::Reader, T>(::vesk::json::Reader&, \
                                                                                     T&);                 \
    how bool ::vesk::json::detail::read_record<::vesk::json::Reader, T>(::vesk::json::Reader&, T&);       \
    how void ::vesk::json::detail::write_record<T>(std::string&, const T&);                               \
    how ::vesk::json::Value vesk::json::detail::record_to_value<T>(const T&)
#define VESK_JSON_EXTERN_RECORD(T) VESK_JSON_RECORD_CODE_(extern template, T)
#define VESK_JSON_INSTANTIATE_RECORD(T) VESK_JSON_RECORD_CODE_(template, T)
