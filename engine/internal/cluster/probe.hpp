#pragma once
// A quick reachability test of an API server: can a TCP connection to its
// host and port be opened in time?

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

namespace lumavane::cluster {

struct ProbeAddress {
  std::string host;
  std::string port;
};

// Where a probe of `server` connects: none for a text that is no URL with a
// host. A URL without a port (or with an empty one) means 443 for https, else 80.
std::optional<ProbeAddress> probe_address(std::string_view server);

// False when `server` is no URL or nothing accepts within `limit`. A URL
// without a port is tried on 443 (https) or 80. Runs on the caller's
// executor, which must be a strand or single-threaded.
boost::asio::awaitable<bool> async_probeEndpoint(std::string server, std::chrono::milliseconds limit);

}  // namespace lumavane::cluster
