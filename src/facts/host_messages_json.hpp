#pragma once
// The JSON field tables of the records in host_messages.hpp, and their readers and writers.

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
#include "src/facts/host_messages.hpp"

namespace vesk::facts {

constexpr auto json_record(json::Tag<CustomHostRequest>) {
    using json::field;
    using R = CustomHostRequest;
    return json::record<R>("CustomHostRequest",
                           field("protocol", &R::protocol, json::required),
                           field("runtime_version", &R::runtime_version, json::required),
                           field("payload", &R::payload, json::required));
}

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

// protocol 0, runtime_version 1, error 2, payload 3, messages 4.
Result<std::size_t> match_custom_host_response_field(std::string_view key);

}  // namespace vesk::facts
