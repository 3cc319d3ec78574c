#pragma once
// Writing an answer on a connection, and what the connection does next.

#include <boost/asio/awaitable.hpp>

#include "stream/connection.hpp"
#include "stream/plain_answers.hpp"

namespace lumavane::stream {

enum class AfterAnswer {
  // Read the next request on the same connection.
  keep_alive,
  close,
};

boost::asio::awaitable<AfterAnswer> async_write_answer(Connection& connection, PlainResponse response);

}  // namespace lumavane::stream
