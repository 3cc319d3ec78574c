#pragma once
// What every connection task of one stream server shares. Tasks hold it by
// shared pointer, so it outlives a task that ends after Stop returned.

#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "stream/connection.hpp"
#include "stream/server_config.hpp"
#include "stream/subscribers.hpp"

namespace lumavane::stream {

struct ServerCore {
  ServerCore(boost::asio::any_io_executor executor, std::string token, StreamServerConfig config)
      : executor(std::move(executor)), token(std::move(token)), config(config) {}

  boost::asio::any_io_executor executor;
  // Written once before the server is shared; read without a lock.
  const std::string token;
  const StreamServerConfig config;
  Subscribers subscribers;
  ConnectionRegistry connections;
};

}  // namespace lumavane::stream
