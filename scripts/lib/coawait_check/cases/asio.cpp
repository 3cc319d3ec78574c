// The same shapes through Asio: an initiation or a spawned coroutine
// capturing an executor or a string.
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace asio = boost::asio;

asio::awaitable<int> cases(std::string name) {
  auto executor = co_await asio::this_coro::executor;
  int a = co_await asio::async_initiate<decltype(asio::use_awaitable), void(int)>(
      [executor](auto handler) {  // flagged
        asio::post(executor, [h = std::move(handler)]() mutable { std::move(h)(1); });
      },
      asio::use_awaitable);
  co_await asio::co_spawn(
      executor, [name]() -> asio::awaitable<void> { co_return; }, asio::use_awaitable);  // flagged

  // Named first, or capturing nothing with a destructor.
  auto start = [executor](auto handler) {
    asio::post(executor, [h = std::move(handler)]() mutable { std::move(h)(2); });
  };
  int b =
      co_await asio::async_initiate<decltype(asio::use_awaitable), void(int)>(std::move(start), asio::use_awaitable);
  co_await asio::co_spawn(
      executor, [&name]() -> asio::awaitable<void> { co_return; }, asio::use_awaitable);
  co_return a + b;
}
