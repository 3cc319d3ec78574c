#pragma once
// The HTTP probe of a Service through the API server's service proxy: GET
// on the "proxy" sub-resource of "<scheme>:<name>:<port>". The port and the
// path are path segments of the request like any name, so a path such as
// "../../secrets" cannot leave the proxy.

#include <string>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "errors/result.hpp"
#include "kube/rest/client.hpp"
#include "kube/rest/resource_path.hpp"

namespace lumavane::cluster::networking {

// "http:web:80" with a scheme ("http:web:" without port); "web" or
// "web:80" without one.
std::string proxied_service_name(const std::string& name, const std::string& scheme, const std::string& port);

// The request path, always with a path below "proxy" ("" is "/"); fails for
// a name, port or path segment that is not a plain segment ("..", a "/" in
// the port).
Result<std::string> service_proxy_path(const std::string& ns, const std::string& name, const std::string& scheme,
                                       const std::string& port, const std::string& path);

// The probe's success text, or why it failed (see interpretServiceProbe).
boost::asio::awaitable<Result<std::string>> async_probe_service_via_proxy(CallContext ctx, kube::Client& client,
                                                                          std::string ns, std::string name,
                                                                          std::string scheme, std::string port,
                                                                          std::string path);

}  // namespace lumavane::cluster::networking
