/*
 * Builds the proxy path for a Service, sends a GET to it through the API server and turns the
 * outcome into a success text or an error. The exits of the probe coroutine all go through
 * interpretServiceProbe, so a refused path, a failed request, a bad status and a success are
 * worded in one place.
 */
#include "cluster/networking/service_probe.hpp"

#include <optional>

#include "cluster/networking/service_checks.hpp"
#include "kube/rest/api_status.hpp"

namespace lumavane::cluster::networking {

std::string proxied_service_name(const std::string& name, const std::string& scheme, const std::string& port) {
  if (!scheme.empty()) return scheme + ":" + name + ":" + port;
  return port.empty() ? name : name + ":" + port;
}

Result<std::string> service_proxy_path(const std::string& ns, const std::string& name, const std::string& scheme,
                                       const std::string& port, const std::string& path) {
  // Without a path below it the API server answers ".../proxy" itself, with
  // a redirect, and the service is never asked.
  auto p = kube::ResourcePath::core("services")
               .in(ns)
               .named(proxied_service_name(name, scheme, port))
               .sub("proxy", path.empty() ? "/" : path);
  return kube::build_path(p);
}

boost::asio::awaitable<Result<std::string>> async_probe_service_via_proxy(CallContext ctx, kube::Client& client,
                                                                          std::string ns, std::string name,
                                                                          std::string scheme, std::string port,
                                                                          std::string path) {
  auto target = service_proxy_path(ns, name, scheme, port, path);
  // Status 0 means that no HTTP answer exists, either because the path was refused before sending
  // or, below, because the request itself failed.
  if (!target) co_return interpretServiceProbe(0, {}, std::move(target).error());
  auto answer = co_await client.async_get_raw(std::move(ctx), std::move(*target));
  if (!answer) co_return interpretServiceProbe(0, {}, std::move(answer).error());
  std::optional<Error> failure;
  // Anything outside 200 to 299 is a failure, a redirect such as 302 included, and so is the 503
  // the API server gives for a Service without endpoints.
  if (answer->status < 200 || answer->status >= 300) failure = kube::api_error(answer->status, answer->body);
  co_return interpretServiceProbe(static_cast<int>(answer->status), answer->body, failure);
}

}  // namespace lumavane::cluster::networking
