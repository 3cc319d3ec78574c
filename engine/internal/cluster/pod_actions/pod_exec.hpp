#pragma once
// One command run in a container, answered with its output and exit code.
// A shell command whose shell the container does not have is tried with the
// other shells, then run bare; when nothing starts, the answer explains what
// to do with a minimal image instead.

#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "cluster/manager.hpp"
#include "cluster/pod_actions/pod_action_params.hpp"
#include "errors/result.hpp"
#include "kube/streams/stream_client.hpp"

namespace lumavane::pod_actions {

// One run: what the caller sees, and why the run failed when it did not
// reach an exit code (the stream's or the runtime's error).
struct ExecAttempt {
  ExecPodResult result;
  std::optional<Error> failure;
};

// A command that could not be run at all (a missing pod or container, a
// refused exec or name, a failed connection, the deadline) is an error. What
// the runtime answers once the stream is open (a missing binary, a non-zero
// exit) ends up in `result`, as exit code 1 with the failure's text on
// standard error unless the command wrote some itself.
boost::asio::awaitable<Result<ExecAttempt>> async_executeInContainer(CallContext ctx, kube::StreamClient& client,
                                                                     std::string ns, std::string pod,
                                                                     std::string container,
                                                                     std::vector<std::string> command);

// Fails only when the pod cannot be read (no container given) or the
// stream client cannot be built; the command's own failures are answers.
boost::asio::awaitable<Result<ExecPodResult>> async_ExecPod(cluster::Manager& manager, CallContext ctx,
                                                            ExecPodParams params);

}  // namespace lumavane::pod_actions
