#pragma once
// A pause inside a polling loop that never outlasts the caller's deadline.

#include <chrono>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"

namespace lumavane::pod_actions {

// Waits `period`, or less when the deadline comes first. False when the
// context has ended (before or during the pause): stop polling.
boost::asio::awaitable<bool> async_pause(const CallContext& ctx, std::chrono::milliseconds period);

}  // namespace lumavane::pod_actions
