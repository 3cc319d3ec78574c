#pragma once
// What every connection task of one stream server shares. Tasks hold it by
// shared pointer, so it outlives a task that ends after Stop returned.

#include <chrono>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "cluster/watcher/debounce.hpp"
#include "stream/cluster_access.hpp"
#include "stream/connection.hpp"
#include "stream/memory_release.hpp"
#include "stream/server_config.hpp"
#include "stream/subscribers.hpp"

namespace lumavane::stream {

struct ServerCore {
  ServerCore(boost::asio::any_io_executor executor, std::string token, StreamServerConfig config,
             std::shared_ptr<ClusterAccess> clusters)
      : executor(std::move(executor)),
        token(std::move(token)),
        config(config),
        clusters(std::move(clusters)),
        memory_release(this->executor, std::chrono::seconds(1), release_free_memory) {}

  boost::asio::any_io_executor executor;
  // Written once before the server is shared; read without a lock.
  const std::string token;
  const StreamServerConfig config;
  // Null when the server was made without cluster access: every log and
  // terminal stream then fails to connect.
  const std::shared_ptr<ClusterAccess> clusters;
  Subscribers subscribers;
  ConnectionRegistry connections;
  // Poked as each connection ends: free memory goes back a second after
  // the last of a burst.
  cluster::watcher::Debouncer memory_release;
};

}  // namespace lumavane::stream
