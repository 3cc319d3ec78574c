#pragma once
// The watchers' callbacks: each change goes out as a JSON-RPC notification
// on standard output and then to every open notification stream.

#include <functional>
#include <string>

#include <boost/json/value.hpp>

#include "cluster/resource_watcher/resource_watcher.hpp"

namespace lumavane::ipc {
class Server;
}
namespace lumavane::stream {
class StreamServer;
}
namespace lumavane::cluster {
class Manager;
}

namespace lumavane::engine {

// The two ways out; both serialise their own output, so the callbacks may
// run on several tasks at once.
struct NotificationSinks {
  ipc::Server& server;
  stream::StreamServer& streams;
};

// "pods.changed" with the event unchanged.
cluster::PodChangeCallback pods_changed_notifier(NotificationSinks sinks);
// "events.warning" with the item unchanged.
cluster::WarningEventCallback warning_event_notifier(NotificationSinks sinks);
// "clusters.overviewChanged" with {"context": name}.
cluster::OverviewChangeCallback overview_changed_notifier(NotificationSinks sinks);
// `method` with the params given, as they come.
std::function<void(const boost::json::value&)> params_notifier(NotificationSinks sinks, std::string method);
// "clusters.contextsChanged" with the contexts as they are now.
std::function<void()> contexts_changed_notifier(NotificationSinks sinks, cluster::Manager& manager);

}  // namespace lumavane::engine
