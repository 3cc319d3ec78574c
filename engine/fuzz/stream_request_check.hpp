#pragma once
// Properties of the stream server's decision about a request head: what
// admit_request lets through and what the token check grants.

#include <optional>
#include <string>
#include <string_view>

namespace lumavane::fuzz {

// The token the checks' server holds; seeds that carry it get past the check.
inline constexpr std::string_view stream_fuzz_token =
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Reads `head` as the server does (the request parser with its header
// limit), then runs the admission, the routing, the CORS and preflight steps,
// the token check and the reading of the query keys. Gives the first
// violation found, or none (also for a head that is not HTTP).
std::optional<std::string> check_stream_request(std::string_view head);

}  // namespace lumavane::fuzz
