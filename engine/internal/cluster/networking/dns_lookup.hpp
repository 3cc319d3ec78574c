#pragma once
// A DNS lookup against one given server, as the service diagnosis needs it
// for the cluster's DNS Service: c-ares asks only that server, over UDP
// only (no TCP fallback on a truncated answer), with no search domains and
// no hosts file, each try waiting at most 2 s. The call's deadline ends it.

#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "errors/result.hpp"

namespace lumavane::cluster::networking {

// The IPv4 and IPv6 addresses of `host` as texts. `server` is an address and
// a port joined by ":" ("10.96.0.10:53", "[fd00::a]:53").
boost::asio::awaitable<Result<std::vector<std::string>>> async_resolve_with_dns_server(CallContext ctx,
                                                                                       std::string server,
                                                                                       std::string host);

}  // namespace lumavane::cluster::networking
