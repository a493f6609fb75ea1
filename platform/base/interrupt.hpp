#pragma once
// A caller's way to stop a long call: the call asks the check between its steps (the
// project walk as it enters each folder, the custom-host runner while it waits for the
// host), and when the check answers true it ends what it started and returns at once
// with kInterruptedMessage. An empty check never interrupts, so a call that is not
// interrupted behaves exactly as one without a check.

#include <functional>
#include <string_view>

namespace vesk {

using InterruptCheck = std::function<bool()>;

inline constexpr std::string_view kInterruptedMessage = "interrupted";

// True when the check is set and answers true.
inline bool interrupt_requested(const InterruptCheck& check) { return check && check(); }

}  // namespace vesk
