#pragma once
// The two long-running tasks of a watched context. Both run until their
// watch context is cancelled, reconnecting after every end of the stream.
// A task sleeping between retries notices the cancellation only after its
// sleep (at most 16 s) and sends nothing meanwhile.

#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "cluster/resource_watcher/resource_watcher.hpp"

namespace lumavane::cluster {

// Pods of every namespace: onPod per pod event, then the overview debounce.
// Logs its start, its streams, open failures with the retry delay, and its end.
// The first stream starts where a list of every pod of its own ended, so no
// change after the watch started is lost, whether or not the page lists the
// pods: the page is told of the pods made since the start (or, where it
// holds a list, of those it holds at another version). An event it cannot
// read is a change lost too: after the retry delay it lists every pod the
// same way and starts the next stream where that list ends.
boost::asio::awaitable<void> runPodWatch(std::shared_ptr<const WatchTaskDeps> deps, CallContext watchCtx,
                                         std::string name);

// Events of every namespace: onEvent per warning event. Logs nothing after
// its start line.
boost::asio::awaitable<void> runEventWatch(std::shared_ptr<const WatchTaskDeps> deps, CallContext watchCtx,
                                           std::string name);

}  // namespace lumavane::cluster
