#pragma once
// The methods of the live list watches and of a context's connection state.

#include "cluster/live/live_watches.hpp"
#include "cluster/manager.hpp"
#include "ipc/server.hpp"

namespace lumavane::engine {

// "watch.subscribe", "watch.unsubscribe", "watch.states" and
// "clusters.connectionState".
void registerLiveHandlers(ipc::Server& server, cluster::Manager& manager, cluster::live::LiveWatches& watches);

// The params of "clusters.connectionChanged" (and the answer of
// "clusters.connectionState").
boost::json::value connection_value(const cluster::watcher::ConnectionState& s);

}  // namespace lumavane::engine
