#pragma once
// A client of the local test cluster with its admin kubeconfig, served by a
// loop of the test's own. For targets that link the kube client libraries.

#include <memory>

#include <boost/asio/io_context.hpp>

#include "kube/clientconfig/client_config.hpp"
#include "kube/kubeconfig/read.hpp"
#include "kube/rest/client.hpp"
#include "support/cluster_env.hpp"

namespace lumavane::test_cluster {

inline Result<std::shared_ptr<kube::Client>> admin_client(boost::asio::io_context& io) {
  auto config = kube::kubeconfig::load_file(ClusterEnv::get().kubeconfig_admin());
  if (!config) return std::move(config).error();
  auto transport = kube::transport_config_for_context(*config, "");
  if (!transport) return std::move(transport).error();
  return kube::Client::create(io.get_executor(), std::move(*transport));
}

}  // namespace lumavane::test_cluster
