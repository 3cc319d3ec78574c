/*
 * Creates the REST client used for long-lived streams. The time limit is cleared in this call's
 * own copy of the configuration, so the caller's stays unchanged.
 */
#include "kube/streams/stream_client.hpp"

namespace lumavane::kube {

Result<std::shared_ptr<StreamClient>> StreamClient::create(boost::asio::any_io_executor executor,
                                                           TransportConfig config) {
  config.request_timeout.reset();
  auto client = Client::create(executor, std::move(config));
  if (!client) return std::move(client).error();
  return std::shared_ptr<StreamClient>(new StreamClient(std::move(executor), std::move(*client)));
}

}  // namespace lumavane::kube
