#pragma once
// The number of members of an aggregate, found by the compiler: the largest N for
// which the type can be brace-initialised from N values of any type. Used beside a
// hand-kept list of a record's members (a field table, a canonical writer) so that a
// member added to the record and not to the list fails to compile.
//
// Holds for aggregates whose members are not themselves aggregates that brace elision
// could fill from several values (std::string, containers, std::optional, numbers and
// classes with constructors are all counted as one).

#include <cstddef>
#include <type_traits>
#include <utility>

namespace vesk::base {

namespace detail {

// Converts to anything; only ever named in unevaluated requirements.
struct AnyValue {
    template <class T>
    operator T() const;
};

template <class T, std::size_t... I>
constexpr bool brace_initialisable_from(std::index_sequence<I...>) {
    return requires { T{(void(I), AnyValue{})...}; };
}

}  // namespace detail

template <class T, std::size_t N = 0>
constexpr std::size_t member_count() {
    static_assert(std::is_aggregate_v<T>, "member_count needs an aggregate");
    if constexpr (!detail::brace_initialisable_from<T>(std::make_index_sequence<N + 1>())) return N;
    else return member_count<T, N + 1>();
}

}  // namespace vesk::base
