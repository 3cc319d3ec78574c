#pragma once
// The client that container streams go through: the context's transport
// configuration (TLS, proxy, credentials, impersonation, rate limit) without
// the per-request time limit, since a followed log or a terminal lasts as
// long as its caller wants. The caller's call context bounds every stream.

#include <memory>

#include <boost/asio/any_io_executor.hpp>

#include "errors/result.hpp"
#include "kube/rest/client.hpp"
#include "kube/transport/transport_config.hpp"

namespace lumavane::kube {

class StreamClient {
 public:
  // `config.request_timeout` is dropped; credential sources stay shared
  // with other clients of the same configuration.
  static Result<std::shared_ptr<StreamClient>> create(boost::asio::any_io_executor executor, TransportConfig config);

  Client& rest() const { return *client_; }
  Transport& transport() const { return client_->transport(); }
  const boost::asio::any_io_executor& get_executor() const { return executor_; }

 private:
  StreamClient(boost::asio::any_io_executor executor, std::shared_ptr<Client> client)
      : executor_(std::move(executor)), client_(std::move(client)) {}

  boost::asio::any_io_executor executor_;
  std::shared_ptr<Client> client_;
};

}  // namespace lumavane::kube
