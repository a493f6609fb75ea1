#pragma once
// Errors travel as values through the engine's layers: a Result holds either its
// value or its error. Most errors are one message text (Error); a library whose
// callers branch on what went wrong gives its Results a typed error instead
// (policy::PolicyError, files::SystemError). Exceptions never cross a library boundary.

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vesk {

// The error side of a Result: one message text, as the caller will see it.
struct Error {
    std::string message;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

// The value of `T`, or the error `E`. For the plain message error, error() gives the
// message text; for a typed error it gives the error itself.
template <typename T, typename E = Error>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const noexcept { return state_.index() == 0; }
    // Only the plain Result tests as a bool; a typed error is asked with ok().
    explicit operator bool() const noexcept
        requires std::is_same_v<E, Error>
    {
        return ok();
    }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    decltype(auto) error() const& {
        if constexpr (std::is_same_v<E, Error>) return (std::get<1>(state_).message);
        else return (std::get<1>(state_));
    }
    decltype(auto) error() && {
        if constexpr (std::is_same_v<E, Error>) return std::move(std::get<1>(state_).message);
        else return std::get<1>(std::move(state_));
    }
    E take_error() && { return std::get<1>(std::move(state_)); }

private:
    std::variant<T, E> state_;
};

template <typename E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E error) : error_(std::move(error)) {}

    bool ok() const noexcept { return !error_.has_value(); }
    explicit operator bool() const noexcept
        requires std::is_same_v<E, Error>
    {
        return ok();
    }

    decltype(auto) error() const& {
        if constexpr (std::is_same_v<E, Error>) return (error_->message);
        else return (*error_);
    }
    decltype(auto) error() && {
        if constexpr (std::is_same_v<E, Error>) return std::move(error_->message);
        else return std::move(*error_);
    }
    E take_error() && { return std::move(*error_); }

private:
    std::optional<E> error_;
};

using Status = Result<void>;

}  // namespace vesk

// Propagates the error of a Result-returning expression out of the enclosing function.
#define VESK_TRY_STATUS(expr)                                   \
    do {                                                        \
        auto&& vesk_try_status_ = (expr);                       \
        if (!vesk_try_status_.ok())                             \
            return std::move(vesk_try_status_).take_error();    \
    } while (0)

#define VESK_CONCAT_INNER_(a, b) a##b
#define VESK_CONCAT_(a, b) VESK_CONCAT_INNER_(a, b)
// VESK_TRY_ASSIGN(auto x, expr): binds the value of expr to x or returns its error.
#define VESK_TRY_ASSIGN(decl, expr) VESK_TRY_ASSIGN_IMPL_(VESK_CONCAT_(vesk_try_result_, __LINE__), decl, expr)
#define VESK_TRY_ASSIGN_IMPL_(tmp, decl, expr)          \
    auto tmp = (expr);                                  \
    if (!tmp.ok()) return std::move(tmp).take_error();  \
    decl = std::move(tmp).value()
