#pragma once
// Errors travel as values through the engine's layers: a Result holds either its
// value or one message text. Exceptions never cross a library boundary.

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

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const std::string& error() const& { return std::get<1>(state_).message; }
    std::string&& error() && { return std::move(std::get<1>(state_).message); }
    Error take_error() && { return std::get<1>(std::move(state_)); }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error.message)), failed_(true) {}

    bool ok() const noexcept { return !failed_; }
    explicit operator bool() const noexcept { return ok(); }
    const std::string& error() const& { return error_; }
    std::string&& error() && { return std::move(error_); }
    Error take_error() && { return Error{std::move(error_)}; }

private:
    std::string error_;
    bool failed_ = false;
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
