#pragma once
// The policy library's one error type. Every variant carries its payload and has one
// fixed message template; callers outside the library only ever see message(). A
// payload that repeats an input (a path, a pattern, a rule code, a runtime version)
// is repeated as platform/base/echo.hpp says: as given, up to its bound.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/base/result.hpp"

namespace vesk::policy {

enum class CaptureStream { Stdout, Stderr };

const char* capture_stream_text(CaptureStream stream) noexcept;

namespace error {
struct UnsupportedBatchSchema { std::uint32_t found; std::uint32_t expected; };
struct MissingCapabilities { std::vector<std::string> capabilities; };
struct InvalidRepositoryPath { std::string path; };
struct InvalidPathPattern { std::string pattern; };
struct ExpectedExactRuleCode { std::string text; };
struct Message { std::string text; };
struct StaleSuppression {
    std::string code;
    std::string path;
    std::optional<std::string> symbol;
    std::string reason;
};
struct Serialization { std::string text; };
struct Cache { std::string text; };
struct Launch { std::string text; };
struct HostFailed { std::string text; };
struct Timeout { std::uint64_t millis; };
struct CaptureLimit { std::uint64_t limit; CaptureStream stream; };
struct IncompatibleProtocol { std::uint32_t found; std::uint32_t expected; };
struct RuntimeVersionMismatch { std::string found; std::string expected; };
struct InvalidResponse { std::string text; };
}  // namespace error

// Variant order is part of the contract (index() is the variant number).
using PolicyErrorVariant = std::variant<
    error::UnsupportedBatchSchema, error::MissingCapabilities, error::InvalidRepositoryPath,
    error::InvalidPathPattern, error::ExpectedExactRuleCode, error::Message,
    error::StaleSuppression, error::Serialization, error::Cache, error::Launch,
    error::HostFailed, error::Timeout, error::CaptureLimit, error::IncompatibleProtocol,
    error::RuntimeVersionMismatch, error::InvalidResponse>;

class PolicyError {
public:
    template <typename V>
        requires std::is_constructible_v<PolicyErrorVariant, V&&>
    PolicyError(V&& v) : value_(std::forward<V>(v)) {}

    const PolicyErrorVariant& value() const noexcept { return value_; }
    std::size_t index() const noexcept { return value_.index(); }
    template <typename V>
    const V* get_if() const noexcept { return std::get_if<V>(&value_); }

    // The filled template: the whole of what any caller sees of the error.
    std::string message() const;
    void write_message(std::string& sink) const;

private:
    PolicyErrorVariant value_;
};

// Shorthands for the variants built most often.
inline PolicyError message_error(std::string text) { return PolicyError(error::Message{std::move(text)}); }

// A policy operation's outcome: its value or one PolicyError, whose kind callers may
// branch on.
template <typename T>
using PolicyResult = Result<T, PolicyError>;

// Success, or one PolicyError.
using PolicyStatus = Result<void, PolicyError>;

}  // namespace vesk::policy
