#include <fmt/format.h>
#include <boost/asio/this_coro.hpp>
#include <boost/url/parse.hpp>

#include "calls/bounded.hpp"
#include "diagnostics/elapsed.hpp"
#include "diagnostics/runner.hpp"
#include "kube/transport/dialer.hpp"

namespace lumavane::diagnostics {

namespace asio = boost::asio;

namespace {

asio::awaitable<Status> async_connect_once(std::string host, std::string port) {
  kube::DialPlan plan;
  plan.use_tls = false;
  plan.host = std::move(host);
  plan.port = std::move(port);
  auto stream = co_await kube::async_dial(co_await asio::this_coro::executor, plan);
  if (!stream) co_return stream.error();
  co_return Status{};  // the stream closes as it goes
}

}  // namespace

Result<NetworkTarget> network_target(std::string_view serverUrl) {
  auto url = boost::urls::parse_uri(serverUrl);
  if (!url) return Error(url.error().message());
  NetworkTarget out;
  out.host = url->host_address();
  // An empty port ("host:") counts as none, as in the endpoint probe.
  out.port = url->port();
  if (out.port.empty()) out.port = url->scheme_id() == boost::urls::scheme::https ? "443" : "80";
  out.shown = std::string(url->encoded_host()) + ":" + out.port;
  return out;
}

std::string server_url_of(const kube::TransportConfig& config) {
  const bool ipv6 = config.host.find(':') != std::string::npos;
  return fmt::format("{}://{}{}{}:{}{}", config.scheme, ipv6 ? "[" : "", config.host, ipv6 ? "]" : "", config.port,
                     config.path_prefix);
}

asio::awaitable<DiagnosticStage> Runner::probeNetwork(std::string serverUrl) const {
  DiagnosticStage stage;
  stage.name = "network";
  const auto start = std::chrono::steady_clock::now();
  auto target = network_target(serverUrl);
  if (!target) {
    stage.message = fmt::format("Invalid server URL '{}': {}", serverUrl, target.error().text());
    stage.latencyMs = ms_since(start);
    co_return stage;
  }

  // Only its own limit bounds the attempt, not the caller's context.
  const auto attempt = std::chrono::steady_clock::now();
  auto connected =
      co_await bounded(CallContext::with_timeout(kConnectLimit), async_connect_once(target->host, target->port));
  stage.latencyMs = ms_since(attempt);
  if (!connected) {
    stage.message =
        fmt::format("Failed to establish TCP connection to {}: {}", target->shown, connected.error().text());
    co_return stage;
  }
  stage.passed = true;
  stage.message = fmt::format("TCP connection to {} succeeded in {}ms", target->shown, stage.latencyMs);
  stage.details["host"] = target->shown;
  co_return stage;
}

}  // namespace lumavane::diagnostics
