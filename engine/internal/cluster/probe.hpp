#pragma once
// A quick reachability test of an API server: can a TCP connection to its
// host and port be opened in time?

#include <chrono>
#include <string>

#include <boost/asio/awaitable.hpp>

namespace lumavane::cluster {

// False when `server` is no URL or nothing accepts within `limit`. A URL
// without a port is tried on 443 (https) or 80. Runs on the caller's
// executor, which must be a strand or single-threaded.
boost::asio::awaitable<bool> async_probeEndpoint(std::string server, std::chrono::milliseconds limit);

}  // namespace lumavane::cluster
