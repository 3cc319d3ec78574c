#pragma once
// The innermost request function: a connection from the pool (or a new one),
// the request written, the answer's header read.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ssl/context.hpp>

#include "kube/transport/connection_pool.hpp"
#include "kube/transport/dialer.hpp"
#include "kube/transport/outcome.hpp"
#include "kube/transport/round_tripper.hpp"

namespace lumavane::kube {

class HttpExchange : public RoundTripper {
 public:
  // `plan.tls_context` is the context for the configured identity; `base_url`
  // ("https://host:port/prefix") names requests in error texts.
  // `observer` is told of every request's outcome but a probe's; `answer_timeout`
  // bounds the wait for an answer's header when set.
  HttpExchange(boost::asio::any_io_executor executor, DialPlan plan, std::shared_ptr<ConnectionPool> pool,
               std::string base_url, OutcomeObserver observer = {},
               std::optional<std::chrono::milliseconds> answer_timeout = std::nullopt);

  boost::asio::awaitable<Result<Reply>> async_round_trip(CallContext ctx, Request& req) override;

  // The server stopped answering: the idle connections are closed and every
  // exchange in flight (a watch's body included) ends as a lost connection,
  // so nothing waits on a connection that went silent or uses it again.
  void sever();

 private:
  struct Identity {
    std::string key;
    std::shared_ptr<boost::asio::ssl::context> context;
  };
  // The TLS context for the request's credential (its client certificate, if
  // any, replaces the configured one).
  Result<Identity> identity_for(const Request& req);
  // `home` is the event loop that will serve the connection.
  boost::asio::awaitable<Result<std::unique_ptr<PooledConnection>>> async_connect(const Identity& identity,
                                                                                  boost::asio::any_io_executor home);

  boost::asio::any_io_executor executor_;
  DialPlan plan_;
  std::shared_ptr<ConnectionPool> pool_;
  std::string base_url_;
  std::shared_ptr<const OutcomeObserver> observer_;
  std::optional<std::chrono::milliseconds> answer_timeout_;
  std::mutex mu_;
  Identity rotated_;                              // the last request-time identity, guarded by mu_
  CallContext link_ = CallContext::background();  // cancelled by sever(), guarded by mu_
};

}  // namespace lumavane::kube
