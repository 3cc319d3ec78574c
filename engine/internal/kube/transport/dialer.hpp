#pragma once
// Opening a connection to the API server: name resolution, TCP, the proxy's
// CONNECT tunnel when one is configured, and the TLS handshake.

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ssl/context.hpp>

#include "errors/result.hpp"
#include "kube/transport/proxy.hpp"
#include "kube/transport/server_stream.hpp"
#include "kube/transport/transport_config.hpp"

namespace lumavane::kube {

struct DialPlan {
  bool use_tls = true;
  std::string host;
  std::string port;
  std::optional<ProxyEndpoint> proxy;
  std::shared_ptr<boost::asio::ssl::context> tls_context;
  TlsMaterial tls;
};

// Runs until connected or failed; failures carry TransportErrc::connect_failed
// or tls_failed. The caller bounds it with its call context: every step
// gives up promptly when the coroutine is cancelled.
boost::asio::awaitable<Result<ServerStream>> async_dial(boost::asio::any_io_executor executor, const DialPlan& plan);

}  // namespace lumavane::kube
