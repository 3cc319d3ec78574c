// Runs one awaitable on an io_context of the test's own until everything it
// started has finished, and gives back its result (or throws what it threw).
#pragma once

#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

namespace lumavane::test_cluster {

template <class T>
T run_to_end(boost::asio::io_context& io, boost::asio::awaitable<T> op) {
  io.restart();
  auto result = boost::asio::co_spawn(io, std::move(op), boost::asio::use_future);
  io.run();
  return result.get();
}

template <class T>
T run_to_end(boost::asio::awaitable<T> op) {
  boost::asio::io_context io;
  return run_to_end(io, std::move(op));
}

}  // namespace lumavane::test_cluster
