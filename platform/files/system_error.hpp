#pragma once
// A failed system call: its errno value and the text shown to users. Callers branch on
// the kind (is_not_found, is_invalid_input, code) and show the text.

#include <string>

#include "platform/base/result.hpp"

namespace vesk::files {

struct SystemError {
    int code = 0;
    std::string text;

    // The system's description of errno `code`, followed by " (os error N)".
    static SystemError from_errno(int code);
    // An error found before any system call was made (for example a NUL byte in an
    // argument); `text` is shown as it stands.
    static SystemError with_text(int code, std::string text);

    // The error kinds that mean "the target is already gone" or "the request did not
    // apply": ESRCH and ENOENT, and EINVAL.
    bool is_not_found() const noexcept;
    bool is_invalid_input() const noexcept;
};

// The system's description of errno `code`, followed by " (os error N)": the text of
// SystemError::from_errno(code).
std::string errno_text(int code);

// The value, or the error of the system call that failed.
template <typename T>
using SystemResult = Result<T, SystemError>;

// Success, or the error of the system call that failed.
using SystemStatus = Result<void, SystemError>;

}  // namespace vesk::files
