#pragma once
// Attaching an ephemeral debug container to a running pod and waiting a few
// seconds for it to start. A running debug container of the same target is
// reused; nothing ever removes one.

#include <chrono>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "cluster/manager.hpp"
#include "cluster/pod_actions/pod_action_params.hpp"
#include "errors/result.hpp"

namespace lumavane::pod_actions {

inline constexpr const char* kDefaultDebugImage = "busybox:stable-musl";
inline constexpr auto kDebugPollPeriod = std::chrono::milliseconds(400);
inline constexpr auto kDebugWaitLimit = std::chrono::seconds(8);

// A container that terminated or cannot start (its image cannot be pulled,
// it crash-loops) is an error carrying its reason; one still starting when
// the wait ends is a success that says so.
boost::asio::awaitable<Result<LaunchDebugContainerResult>> async_LaunchDebugContainer(
    cluster::Manager& manager, CallContext ctx, LaunchDebugContainerParams params);

}  // namespace lumavane::pod_actions
