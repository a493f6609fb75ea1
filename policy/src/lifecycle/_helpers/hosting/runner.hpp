#pragma once
// The runner's pieces that its workers share; the runner itself is declared in
// policy/lifecycle.hpp.

#include "platform/files/system_error.hpp"
#include "policy/errors.hpp"
#include "policy/lifecycle.hpp"

namespace vesk::policy {

// PolicyError Launch holding the system error's text.
PolicyError launch_error(const files::SystemError& error);

}  // namespace vesk::policy
