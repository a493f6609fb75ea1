#pragma once
// The two messages of one custom-host run:
//   - CustomHostRequest, written by the engine to the host's standard input as one
//     canonical JSON line (keys `payload`, `protocol`, `runtime_version`, the
//     payload's own keys sorted too); run_custom_host adds the line feed;
//   - RawCustomHostResponse, the host's reply on standard output, read strictly. The
//     reader checks types only; whether protocol and runtime version match and whether
//     exactly one of `error` and `payload` is given is the engine's judgement. The
//     payload is held as a parsed value (a repeated key keeps its last value, in the
//     place of its first occurrence) for read_fault_list_value.
// The JSON field tables, readers and writers are in host_messages_json.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/value.hpp"

namespace vesk::facts {

inline constexpr std::uint32_t kCustomHostProtocol = 1;

struct CustomHostRequest {
    std::uint32_t protocol = kCustomHostProtocol;
    std::string runtime_version;
    json::Value payload;
};

struct RawCustomHostResponse {
    std::uint32_t protocol = 0;
    std::string runtime_version;
    std::optional<std::string> error;
    std::optional<json::Value> payload;
    std::vector<std::string> messages;
    friend bool operator==(const RawCustomHostResponse&, const RawCustomHostResponse&) = default;
};

}  // namespace vesk::facts
