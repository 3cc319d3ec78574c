#include "stream/answer.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/write.hpp>

namespace lumavane::stream {

namespace asio = boost::asio;

asio::awaitable<AfterAnswer> async_write_answer(Connection& connection, PlainResponse response) {
  auto [ec, n] = co_await http::async_write(connection.stream, response, asio::as_tuple(asio::use_awaitable));
  if (ec || !response.keep_alive()) co_return AfterAnswer::close;
  co_return AfterAnswer::keep_alive;
}

}  // namespace lumavane::stream
