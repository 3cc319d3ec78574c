#include "cluster/resource_watcher/watch_events.hpp"

#include <google/protobuf/message_lite.h>
#include <boost/json/object.hpp>

#include "cluster/summary/pod_message.hpp"
#include "json/encode.hpp"
#include "kube/protobuf/json_form.hpp"

namespace lumavane::cluster {

namespace bj = boost::json;

namespace {

bool has_kind(const bj::value& object, std::string_view kind) {
  const auto* o = object.if_object();
  const auto* k = o ? o->if_contains("kind") : nullptr;
  return k && k->is_string() && k->get_string() == kind;
}

}  // namespace

void tag_invoke(bj::value_from_tag, bj::value& out, const PodChangeEvent& e) {
  bj::object o;
  o["type"] = e.type;
  if (!e.context.empty()) o["context"] = e.context;
  o["pod"] = json::encode(e.pod);
  out = std::move(o);
}

PodEventAction classify_pod_event(const kube::WatchEvent& event) {
  if (event.type == "ERROR") return PodEventAction::restart;
  // Bookmarks are never asked for; one that came anyway is no change.
  if (event.type == "BOOKMARK" || event.kind != "Pod") return PodEventAction::skip;
  return PodEventAction::notify;
}

bool ends_initial_events(const kube::WatchEvent& event) {
  if (event.type != "BOOKMARK") return false;
  constexpr std::string_view kEnd = "k8s.io/initial-events-end";
  if (event.object.is_null()) {
    kube::pb::Pod pod;
    if (!pod.ParseFromString(event.protobuf)) return false;
    auto found = pod.metadata().annotations().find(std::string(kEnd));
    return found != pod.metadata().annotations().end() && found->second == "true";
  }
  const auto* o = event.object.if_object();
  const auto* meta = o ? o->if_contains("metadata") : nullptr;
  const auto* annotations = meta && meta->is_object() ? meta->get_object().if_contains("annotations") : nullptr;
  const auto* end = annotations && annotations->is_object() ? annotations->get_object().if_contains(kEnd) : nullptr;
  return end && end->is_string() && end->get_string() == "true";
}

Status read_event_pod(const kube::WatchEvent& event, kube::pb::Pod& into) {
  if (!event.object.is_null()) {
    into = summary::pod_message_from_json(event.object);
    return {};
  }
  return kube::pb::read_message(event.protobuf, into);
}

bool read_event_object(kube::WatchEvent& event, const google::protobuf::MessageLite& prototype) {
  if (!event.object.is_null()) return true;
  auto object = kube::pb::json_form(event.protobuf, prototype);
  if (!object || !object->is_object()) return false;
  object->get_object()["kind"] = event.kind;
  event.object = std::move(*object);
  return true;
}

PodChangeEvent pod_change_event(const std::string& type, const std::string& context, const kube::pb::Pod& pod,
                                kube::TimePoint now) {
  return PodChangeEvent{type, context, summary::convertPodToSummary(pod, now), pod.metadata().resourceversion()};
}

std::optional<PodChangeEvent> pod_change_event(const kube::WatchEvent& event, const std::string& context,
                                               kube::TimePoint now) {
  kube::pb::Pod pod;
  if (!read_event_pod(event, pod)) return std::nullopt;
  return pod_change_event(event.type, context, pod, now);
}

std::optional<summary::PodEventItem> warning_event_item(const kube::WatchEvent& event, const std::string& context) {
  if (!has_kind(event.object, "Event")) return std::nullopt;
  const auto* type = event.object.get_object().if_contains("type");
  if (!type || !type->is_string() || type->get_string() != "Warning") return std::nullopt;
  auto item = summary::eventItemFromEvent(event.object);
  item.context = context;
  return item;
}

}  // namespace lumavane::cluster
