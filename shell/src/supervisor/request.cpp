/*
 * Carries a single request from caller to engine and back. perform_request registers a reply slot
 * in the shared pending table, pushes the line through the stdin queue, then sleeps until the slot
 * is completed, cancelled or past its deadline. Supervisor::send_request chooses the time limit
 * and passes on only the result, without the time-out flag. The coroutines share SupervisorShared
 * and rely on its strand.
 */
#include "request.hpp"

#include "exit_monitor.hpp"
#include "json_text.hpp"

#include <fmt/format.h>
#include <boost/asio/post.hpp>

namespace lumavane::supervisor {

namespace json = boost::json;

std::string seconds_text(Duration duration) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
  if (ms % 1000 == 0) return fmt::format("{}s", ms / 1000);
  return fmt::format("{}s", static_cast<double>(ms) / 1000.0);
}

Task<RequestOutcome> perform_request(std::shared_ptr<SupervisorShared> shared, std::string method,
                                     std::optional<json::value> params, RequestLimit limit) {
  if (!shared->stdin_slot) co_return RequestOutcome{fail(engine_not_running_text)};
  // Copied, because stdin_slot may be reset while this coroutine is suspended; the copy keeps the
  // queue open until the request ends.
  const StdinSender sender = *shared->stdin_slot;

  const std::uint64_t id = shared->next_id.fetch_add(1);
  const std::string key = id_key(id);
  std::string line = build_request_line(id, method, params);

  // The limit covers the wait for room in the queue as well as for the reply.
  const auto deadline = Waker::Clock::now() + limit.timeout;
  // The slot is in the table before the line is queued, so a reply handled while this coroutine is
  // suspended finds its waiter.
  auto slot = std::make_shared<ReplySlot>(shared->strand, deadline);
  shared->pending.insert(key, slot);

  const auto timed_out = [&] {
    if (!limit.keep_entry_on_timeout) shared->pending.remove(key, slot);
    return RequestOutcome{fail("Request '" + method + "' timed out after " + seconds_text(limit.timeout)), true};
  };

  switch (co_await sender.async_push(std::move(line), deadline)) {
    case StdinQueue::PushResult::queued:
      break;
    case StdinQueue::PushResult::closed:
      // The queue closes when its engine can no longer read: it has ended, or is ending.
      shared->pending.remove(key, slot);
      co_return RequestOutcome{fail(compact_json(engine_exit_error()))};
    case StdinQueue::PushResult::timed_out:
      co_return timed_out();
  }

  if (!co_await slot->async_wait()) co_return timed_out();
  // A cancelled slot also wakes with true but may hold no reply, so this check must precede
  // take_reply, which dereferences the optional.
  if (slot->cancelled()) co_return RequestOutcome{fail("Engine request was cancelled")};
  RpcReply reply = slot->take_reply();
  if (reply.ok) co_return RequestOutcome{Result<std::string>(boost::system::in_place_value, std::move(reply.json))};
  co_return RequestOutcome{fail(std::move(reply.json))};
}

Task<Result<std::string>> Supervisor::send_request(std::shared_ptr<SupervisorShared> shared, std::string method,
                                                   std::optional<json::value> params) {
  // Worked out first, since the call below moves both shared and method away.
  const Duration timeout = request_timeout_for(method, shared->config.request_timeout);
  auto outcome =
      co_await perform_request(std::move(shared), std::move(method), std::move(params), RequestLimit{timeout});
  co_return std::move(outcome.result);
}

Strand Supervisor::strand() const { return shared_->strand; }

void emit_event(SupervisorShared& shared, const std::string& event, const json::value& payload) {
  if (!shared.emit) return;
  try {
    shared.emit(event, payload);
  } catch (...) {
    // A failed emit is not the engine's problem.
  }
}

}  // namespace lumavane::supervisor
