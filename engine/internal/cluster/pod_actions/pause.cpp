#include "cluster/pod_actions/pause.hpp"

#include <algorithm>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace lumavane::pod_actions {

namespace asio = boost::asio;

asio::awaitable<bool> async_pause(const CallContext& ctx, std::chrono::milliseconds period) {
  if (ctx.done()) co_return false;
  CallContext::Clock::duration wait = period;
  if (auto left = ctx.remaining()) wait = std::min(wait, *left);
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_after(wait);
  (void)co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
  co_return !ctx.done();
}

}  // namespace lumavane::pod_actions
