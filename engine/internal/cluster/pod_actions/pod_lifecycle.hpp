#pragma once
// Deleting a pod, and restarting one: a pod with an owner is deleted and its
// controller makes the replacement; a pod without one is deleted and, once
// it is gone, created again under the same name.

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "cluster/manager.hpp"
#include "cluster/pod_actions/pod_action_params.hpp"
#include "errors/result.hpp"

namespace lumavane::pod_actions {

boost::asio::awaitable<Status> async_DeletePod(cluster::Manager& manager, CallContext ctx, DeletePodParams params);

// The wait for an ownerless pod to go is bounded by the pod's own grace
// period rather than by `ctx`: giving up sooner would leave the pod deleted
// and not re-created. A copy that cannot be created is an error.
boost::asio::awaitable<Status> async_RestartPod(cluster::Manager& manager, CallContext ctx, RestartPodParams params);

}  // namespace lumavane::pod_actions
