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

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/record.hpp"
#include "platform/json/value.hpp"
#include "policy/errors.hpp"

namespace vesk::facts {

inline constexpr std::uint32_t kCustomHostProtocol = 1;

struct CustomHostRequest {
    std::uint32_t protocol = kCustomHostProtocol;
    std::string runtime_version;
    json::Value payload;
};

constexpr auto json_record(json::Tag<CustomHostRequest>) {
    using json::field;
    using R = CustomHostRequest;
    return json::record<R>("CustomHostRequest",
                           field("protocol", &R::protocol, json::required),
                           field("runtime_version", &R::runtime_version, json::required),
                           field("payload", &R::payload, json::required));
}

struct RawCustomHostResponse {
    std::uint32_t protocol = 0;
    std::string runtime_version;
    std::optional<std::string> error;
    std::optional<json::Value> payload;
    std::vector<std::string> messages;
    friend bool operator==(const RawCustomHostResponse&, const RawCustomHostResponse&) = default;
};

constexpr auto json_record(json::Tag<RawCustomHostResponse>) {
    using json::field;
    using R = RawCustomHostResponse;
    return json::record<R>("RawCustomHostResponse",
                           field("protocol", &R::protocol, json::required),
                           field("runtime_version", &R::runtime_version, json::required),
                           field("error", &R::error, json::optional),
                           field("payload", &R::payload, json::optional),
                           field("messages", &R::messages, json::required));
}

// {protocol, runtime_version, payload} as an ordered object value. Cannot fail.
json::Value custom_host_request_to_value(const CustomHostRequest& request);
// The request line's text without its line feed: the canonical JSON of that value.
policy::PolicyResult<std::string> custom_host_request_text(const CustomHostRequest& request);

// Reads the whole captured standard output as one reply (only white space may
// follow, so the host's closing line feed is accepted).
Result<RawCustomHostResponse> parse_custom_host_response(std::string_view bytes);
Result<RawCustomHostResponse> read_custom_host_response_json(json::Reader& reader);
// protocol 0, runtime_version 1, error 2, payload 3, messages 4.
Result<std::size_t> match_custom_host_response_field(std::string_view key);

}  // namespace vesk::facts
