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

std::string server_url_of(const kube::TransportConfig& config) {
  const bool ipv6 = config.host.find(':') != std::string::npos;
  return fmt::format("{}://{}{}{}:{}{}", config.scheme, ipv6 ? "[" : "", config.host, ipv6 ? "]" : "", config.port,
                     config.path_prefix);
}

asio::awaitable<DiagnosticStage> Runner::probeNetwork(std::string serverUrl) const {
  DiagnosticStage stage;
  stage.name = "network";
  const auto start = std::chrono::steady_clock::now();
  auto url = boost::urls::parse_uri(serverUrl);
  if (!url) {
    stage.message = fmt::format("Invalid server URL '{}': {}", serverUrl, url.error().message());
    stage.latencyMs = ms_since(start);
    co_return stage;
  }
  std::string target(url->encoded_host_and_port());
  std::string port = url->port();
  if (!url->has_port()) {
    port = url->scheme_id() == boost::urls::scheme::https ? "443" : "80";
    target += ":" + port;
  }

  // Only its own limit bounds the attempt, not the caller's context.
  const auto attempt = std::chrono::steady_clock::now();
  auto connected =
      co_await bounded(CallContext::with_timeout(kConnectLimit), async_connect_once(url->host_address(), port));
  stage.latencyMs = ms_since(attempt);
  if (!connected) {
    stage.message = fmt::format("Failed to establish TCP connection to {}: {}", target, connected.error().text());
    co_return stage;
  }
  stage.passed = true;
  stage.message = fmt::format("TCP connection to {} succeeded in {}ms", target, stage.latencyMs);
  stage.details["host"] = target;
  co_return stage;
}

}  // namespace lumavane::diagnostics
