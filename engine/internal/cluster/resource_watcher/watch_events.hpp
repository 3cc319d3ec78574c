#pragma once
// What one event of the pod watch or the event watch becomes. Pure: the
// watch tasks hand in each decoded event and act on the answer.

#include <optional>
#include <string>

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "cluster/summary/pod_event_item.hpp"
#include "cluster/summary/pod_summary.hpp"
#include "errors/result.hpp"
#include "kube/rest/watch_framing.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster {

// The params of "pods.changed".
struct PodChangeEvent {
  std::string type;             // "ADDED", "MODIFIED" or "DELETED", as the server sent it
  std::string context;          // left out of the JSON when empty
  summary::PodSummary pod;      // for "DELETED", the pod's last state
  std::string resourceVersion;  // of the pod; not sent
};

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const PodChangeEvent& e);

// What the pod task does with one event: an "ERROR" event ends the stream
// (the server closes it after one), anything that is not a pod is skipped.
enum class PodEventAction { notify, skip, restart };
PodEventAction classify_pod_event(const kube::WatchEvent& event);

// The bookmark that ends a watch's report of every existing object.
bool ends_initial_events(const kube::WatchEvent& event);

// The pod of an event that classify_pod_event lets through, in either
// encoding, read into `into`; fails for a protobuf pod that is not a
// readable message.
Status read_event_pod(const kube::WatchEvent& event, kube::pb::Pod& into);

// The object of a protobuf event put where a JSON event holds it, in the
// JSON form of `prototype`'s type with its kind; false for an object that
// is not a readable message. A JSON event is left as it is.
bool read_event_object(kube::WatchEvent& event, const google::protobuf::MessageLite& prototype);

// The notification of that pod; its row is built only here, so an event the
// page need not be sent costs no row.
PodChangeEvent pod_change_event(const std::string& type, const std::string& context, const kube::pb::Pod& pod,
                                kube::TimePoint now);

// Both steps at once; nothing for a protobuf pod that is not a readable message.
std::optional<PodChangeEvent> pod_change_event(const kube::WatchEvent& event, const std::string& context,
                                               kube::TimePoint now);

// The "events.warning" item of an event-watch event: only Event objects of
// type exactly "Warning"; nothing for the rest (an "ERROR" event included).
std::optional<summary::PodEventItem> warning_event_item(const kube::WatchEvent& event, const std::string& context);

}  // namespace lumavane::cluster
