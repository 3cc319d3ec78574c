#pragma once
// The two long-running tasks of a watched context. Both run until their
// watch context is cancelled, reconnecting after every end of the stream.
// A task sleeping between retries notices the cancellation only after its
// sleep (at most 16 s) and sends nothing meanwhile.

#include <cstdint>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "cluster/resource_watcher/resource_watcher.hpp"

namespace lumavane::cluster {

// Pods of every namespace: onPod per pod event, then the overview debounce.
// Logs its start, its streams, open failures with the retry delay, and its end.
// The first stream starts where the source's shared read of every pod ends
// (the read the page's pod list and the overview share); a source without
// one waits (at most 20 s) for the page's next pod list of the context, the
// one after `lists_before` lists, and starts where it ended. An
// event it cannot read is a change lost: after the retry delay it lists
// every pod, tells the page of those it holds at another version, and
// starts the next stream where that list ends.
boost::asio::awaitable<void> runPodWatch(std::shared_ptr<const WatchTaskDeps> deps, CallContext watchCtx,
                                         std::string name, std::uint64_t lists_before);

// Events of every namespace: onEvent per warning event. Logs nothing after
// its start line.
boost::asio::awaitable<void> runEventWatch(std::shared_ptr<const WatchTaskDeps> deps, CallContext watchCtx,
                                           std::string name);

}  // namespace lumavane::cluster
