/*
 * Builds the custom host's request line and reads its reply, both through the field tables of
 * host_messages_json.hpp.
 */
#include "src/facts/host_messages_json.hpp"

#include "policy/canonical_json.hpp"

namespace vesk::facts {

json::Value custom_host_request_to_value(const CustomHostRequest& request) { return json::to_value(request); }

policy::PolicyResult<std::string> custom_host_request_text(const CustomHostRequest& request) {
    // Converted to a value first so canonical_json sorts every key, the payload's too; only this
    // step can fail.
    return policy::canonical_json(custom_host_request_to_value(request));
}

Result<RawCustomHostResponse> parse_custom_host_response(std::string_view bytes) {
    return json::parse<RawCustomHostResponse>(bytes);
}

Result<std::size_t> match_custom_host_response_field(std::string_view key) {
    return json::match_field<RawCustomHostResponse>(key);
}

}  // namespace vesk::facts
