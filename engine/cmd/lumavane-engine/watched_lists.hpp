#pragma once
// The list methods whose rows a live watch holds as they answer them: a
// list read takes its rows from the watch of the same objects (starting it
// when there is none), so a screen that reads its list and then subscribes
// to its watch reads the server once.

#include "cluster/live/live_watches.hpp"
#include "cluster/manager.hpp"
#include "ipc/server.hpp"

namespace lumavane::engine {

// Wraps the list methods already registered; call after them.
void serveListsFromWatches(ipc::Server& server, cluster::Manager& manager, cluster::live::LiveWatches& watches);

}  // namespace lumavane::engine
