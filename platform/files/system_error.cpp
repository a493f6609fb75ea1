#include "platform/files/system_error.hpp"

#include <cerrno>
#include <cstring>

namespace vesk::files {

std::string errno_text(int code) {
    // strerrordesc_np gives the English text, independent of the locale and safe to call
    // from any thread.
    const char* description = ::strerrordesc_np(code);
    std::string text = description ? description : "Unknown error " + std::to_string(code);
    text += " (os error ";
    text += std::to_string(code);
    text += ')';
    return text;
}

SystemError SystemError::from_errno(int code) { return SystemError{code, errno_text(code)}; }

SystemError SystemError::with_text(int code, std::string text) { return SystemError{code, std::move(text)}; }

bool SystemError::is_not_found() const noexcept { return code == ESRCH || code == ENOENT; }

bool SystemError::is_invalid_input() const noexcept { return code == EINVAL; }

}  // namespace vesk::files
