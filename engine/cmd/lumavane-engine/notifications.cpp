/*
 * Turns what the watchers report into JSON and passes it to one shared helper, which writes to
 * standard output first and to the streams second. The factories return closures that copy the
 * sinks, but a copy holds only references. The server, the streams and the manager must therefore
 * outlive every callback made here.
 */
#include "notifications.hpp"

#include <boost/json/value_from.hpp>

#include "cluster/manager.hpp"
#include "ipc/server.hpp"
#include "stream/stream_server.hpp"

namespace lumavane::engine {

namespace bj = boost::json;

namespace {

void notify(const NotificationSinks& sinks, std::string_view method, const bj::value& params) {
  // A failed write of standard output must not cost the stream subscribers
  // their copy; the watchers have no use for the error.
  (void)sinks.server.SendNotification(method, params);
  sinks.streams.BroadcastNotification(method, params);
}

}  // namespace

cluster::PodChangeCallback pods_changed_notifier(NotificationSinks sinks) {
  return [sinks](const cluster::PodChangeEvent& e) { notify(sinks, "pods.changed", bj::value_from(e)); };
}

cluster::WarningEventCallback warning_event_notifier(NotificationSinks sinks) {
  return [sinks](const cluster::summary::PodEventItem& e) { notify(sinks, "events.warning", bj::value_from(e)); };
}

cluster::OverviewChangeCallback overview_changed_notifier(NotificationSinks sinks) {
  return [sinks](const std::string& context) {
    notify(sinks, "clusters.overviewChanged", bj::object{{"context", context}});
  };
}

std::function<void(const bj::value&)> params_notifier(NotificationSinks sinks, std::string method) {
  // The closure owns the method name, so the view that notify takes stays valid for each call.
  return [sinks, method = std::move(method)](const bj::value& params) { notify(sinks, method, params); };
}

std::function<void()> contexts_changed_notifier(NotificationSinks sinks, cluster::Manager& manager) {
  return [sinks, &manager] {
    sinks.server.Log("Emitting clusters.contextsChanged notification");
    // The list is read when the callback runs, not when it is made, hence the captured reference.
    notify(sinks, "clusters.contextsChanged", bj::value_from(manager.ListContexts()));
  };
}

}  // namespace lumavane::engine
