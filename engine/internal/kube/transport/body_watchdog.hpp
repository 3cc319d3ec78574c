#pragma once
// The time limit and cancellation of one answer's body. Reading a large body
// takes thousands of reads; rather than a timer and a cancel hook per read,
// one timer (at the call's deadline) and one cancel hook live as long as the
// body, and either cancels the read in flight on the connection's socket.
// A body that must not fall silent moves the timer to the end of its
// allowed silence before each read.

#include <memory>
#include <optional>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include "calls/call_context.hpp"
#include "kube/transport/server_stream.hpp"

namespace lumavane::kube {

class BodyWatchdog {
 public:
  // Watches `stream` for `ctx`. Everything runs on `executor`, the executor
  // of the coroutine that reads the body, so the socket is only touched there.
  static std::shared_ptr<BodyWatchdog> start(boost::asio::any_io_executor executor, const CallContext& ctx,
                                             ServerStream& stream);

  explicit BodyWatchdog(boost::asio::any_io_executor executor, ServerStream& stream);
  BodyWatchdog(const BodyWatchdog&) = delete;
  BodyWatchdog& operator=(const BodyWatchdog&) = delete;

  // The next read ends at `until` at the latest (or at the call's deadline
  // when that comes first). Call on the watchdog's executor.
  void limit_read(CallContext::Clock::time_point until);

  // The connection went back to the pool or was closed: never touch it again.
  // Call on the watchdog's executor.
  void disarm();

 private:
  void arm(CallContext::Clock::time_point at);
  void fire();

  boost::asio::steady_timer timer_;
  CancelRegistration hook_;
  ServerStream* stream_;
  std::optional<CallContext::Clock::time_point> deadline_;
  std::weak_ptr<BodyWatchdog> self_;
};

}  // namespace lumavane::kube
