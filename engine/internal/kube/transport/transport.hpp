#pragma once
// The transport of one client: every request to one API server goes through
// it. Built once from a TransportConfig (which it checks, once, here), it
// keeps the TLS context, the keep-alive pool and the rate limiter, and stacks
// the wrappers (rate limit, user agent, impersonation, credentials) around the
// exchange. Safe for use by many coroutines at once.

#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "errors/result.hpp"
#include "kube/transport/connection_pool.hpp"
#include "kube/transport/request.hpp"
#include "kube/transport/round_tripper.hpp"
#include "kube/transport/server_stream.hpp"
#include "kube/transport/transport_config.hpp"

namespace lumavane::kube {

class HttpExchange;

// A connection opened for an upgrade (exec, port-forward, attach) with the
// request header that the upgrade must send: method GET, the target with the
// configured path prefix, Host, User-Agent, impersonation and credential
// headers. The caller adds its upgrade headers and performs the handshake on
// `stream` itself.
struct UpgradeConnection {
  std::unique_ptr<ServerStream> stream;
  http::request<http::string_body> request;
  // The request-time credential used, to pass to invalidate_credential()
  // when the server answers the upgrade with 401.
  std::shared_ptr<const Credential> credential;
};

class Transport {
 public:
  static Result<std::shared_ptr<Transport>> create(boost::asio::any_io_executor executor, TransportConfig config);

  // Sends `req` (its target is the path and query below the configured
  // prefix). The call runs under `ctx` limited further by the configured
  // request time limit, which keeps running while the reply's body is read.
  boost::asio::awaitable<Result<Reply>> async_send(CallContext ctx, Request req);

  // Opens a fresh connection for an upgrade of `target` (path and query).
  boost::asio::awaitable<Result<UpgradeConnection>> async_connect_upgrade(CallContext ctx, std::string target);

  // After a 401 to an upgrade: forgets the credential if it is still the
  // cached one; true when a new attempt may use a different one.
  bool invalidate_credential(const UpgradeConnection& used);

  const TransportConfig& config() const { return config_; }
  // "https://host:port/prefix", as request texts name the server.
  const std::string& base_url() const { return base_url_; }
  PoolStats pool_stats() const { return pool_->stats(); }

  // The server stopped answering: closes the idle connections and ends every
  // request and stream in flight as a lost connection (upgraded connections,
  // which their callers own, excepted).
  void sever();

 private:
  Transport(TransportConfig config, std::string base_url, std::string host_header, std::shared_ptr<ConnectionPool> pool,
            std::shared_ptr<HttpExchange> exchange, RoundTripperPtr stack);
  void prepare(Request& req) const;

  TransportConfig config_;
  std::string base_url_;
  std::string host_header_;
  std::shared_ptr<ConnectionPool> pool_;
  std::shared_ptr<HttpExchange> exchange_;
  RoundTripperPtr stack_;
};

// Rejects configurations the transport cannot serve: no host, a port that is
// not a number, a scheme other than http/https, more than one of bearer
// token, basic auth and credential source, a path prefix not starting with
// "/", an unsupported proxy. TLS material is checked by building it.
Status validate_transport_config(const TransportConfig& config);

}  // namespace lumavane::kube
