#include <fmt/format.h>
#include <boost/asio/this_coro.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/json/parse.hpp>

#include "diagnostics/elapsed.hpp"
#include "diagnostics/runner.hpp"

namespace lumavane::diagnostics {

namespace asio = boost::asio;
namespace http = boost::beast::http;

namespace {

// "401 Unauthorized", as a status line reads.
std::string status_text(unsigned code) {
  auto reason = http::obsolete_reason(http::int_to_status(code));
  return reason.empty() ? std::to_string(code) : fmt::format("{} {}", code, std::string_view(reason));
}

std::string git_version(const std::string& body) {
  boost::system::error_code ec;
  auto doc = boost::json::parse(body, ec);
  if (ec || !doc.is_object()) return {};
  const auto* v = doc.get_object().if_contains("gitVersion");
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

}  // namespace

// The request goes out exactly as the context's other requests do: its
// authorities (data or file), client certificate, server name, proxy and
// credentials (token, token file, exec plugin). A fresh transport makes the
// TLS handshake happen now rather than reuse a pooled connection.
asio::awaitable<TlsProbe> Runner::probeTLSAndHealth(CallContext ctx, kube::TransportConfig config) const {
  TlsProbe probe;
  probe.stage.name = "tls";
  const auto start = std::chrono::steady_clock::now();
  config.request_timeout = kVersionRequestLimit;
  config.qps = 0;
  auto client = kube::Client::create(co_await asio::this_coro::executor, std::move(config));
  if (!client) {
    probe.stage.message = "Failed to construct version request: " + client.error().text();
    probe.stage.latencyMs = ms_since(start);
    co_return probe;
  }

  const auto exchange = std::chrono::steady_clock::now();
  auto reply = co_await (*client)->async_get_raw(ctx.child(kVersionRequestLimit), "/version");
  probe.stage.latencyMs = ms_since(exchange);
  if (!reply) {
    probe.stage.message = "TLS/API handshake failed: " + reply.error().text();
    co_return probe;
  }
  if (reply->status < 200 || reply->status >= 400) {
    probe.stage.message =
        fmt::format("API server returned HTTP status {} ({})", reply->status, status_text(reply->status));
    co_return probe;
  }
  std::string version = git_version(reply->body);
  if (version.empty()) version = "Kubernetes API (healthy)";
  probe.stage.passed = true;
  probe.stage.message = "TLS verified, cluster version " + version;
  probe.stage.details["version"] = version;
  probe.version = std::move(version);
  co_return probe;
}

}  // namespace lumavane::diagnostics
