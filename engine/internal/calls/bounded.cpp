#include "calls/bounded.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace lumavane {

namespace asio = boost::asio;

asio::awaitable<void> async_wait_done(CallContext ctx) {
  auto ex = co_await asio::this_coro::executor;
  auto timer = std::make_shared<asio::steady_timer>(ex);
  timer->expires_at(ctx.deadline().value_or(asio::steady_timer::time_point::max()));
  // The cancel callback may come from any thread; the timer is touched only
  // from this coroutine's executor.
  auto hook = ctx.on_cancel([timer, ex] { asio::post(ex, [timer] { timer->cancel(); }); });
  for (;;) {
    co_await timer->async_wait(asio::as_tuple(asio::use_awaitable));
    if (ctx.done()) co_return;
    auto state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none) co_return;
  }
}

}  // namespace lumavane
