/*
 * Flattens a Kubernetes Event held as JSON into a row, and writes such a row out as JSON.
 * eventItemFromEvent first looks for a series object, because that decides where both the count
 * and the time are read. It leaves context empty, so a caller that wants it in the output sets it
 * before converting the row. tag_invoke is the hook that Boost.JSON's value_from finds by
 * argument-dependent lookup.
 */
#include "cluster/summary/pod_event_item.hpp"

#include <algorithm>
#include <limits>

#include <boost/json/object.hpp>

#include "cluster/summary/fields.hpp"

namespace lumavane::cluster::summary {

PodEventItem eventItemFromEvent(const bj::value& event) {
  PodEventItem item;
  item.type = string_at(event, {"type"});
  item.reason = string_at(event, {"reason"});
  item.message = string_at(event, {"message"});
  // A repeating event of events.k8s.io/v1 counts in its series and leaves
  // count unset, and so does one that happened once; kubectl reads them so.
  const bool series = object_at(event, {"series"}) != nullptr;
  // A series count is taken as it stands, even 0; only an event without a series has 0 raised to 1
  // below.
  auto count = series ? int_at(event, {"series", "count"}) : int_at(event, {"count"});
  if (!series && count == 0) count = 1;
  // Clamped before narrowing, so 3000000000 becomes 2147483647 instead of wrapping to a negative
  // count.
  item.count = static_cast<std::int32_t>(std::clamp<std::int64_t>(count, std::numeric_limits<std::int32_t>::min(),
                                                                  std::numeric_limits<std::int32_t>::max()));
  item.source = string_at(event, {"source", "component"});
  item.reportingComponent = string_at(event, {"reportingComponent"});
  item.involvedObjectKind = string_at(event, {"involvedObject", "kind"});
  item.involvedObjectName = string_at(event, {"involvedObject", "name"});
  item.involvedObjectNamespace = string_at(event, {"involvedObject", "namespace"});
  item.involvedObjectFieldPath = string_at(event, {"involvedObject", "fieldPath"});
  // The series time comes first because it moves with each repeat; a series without a readable
  // time still falls through to the two fields below.
  auto when = series ? time_at(event, {"series", "lastObservedTime"}) : std::nullopt;
  if (!when) when = time_at(event, {"lastTimestamp"});
  if (!when) when = time_at(event, {"eventTime"});
  item.lastTimestamp = kube::format_rfc3339_local(when);
  return item;
}

void tag_invoke(bj::value_from_tag, bj::value& out, const PodEventItem& e) {
  bj::object o;
  if (!e.context.empty()) o["context"] = e.context;
  o["type"] = e.type;
  o["reason"] = e.reason;
  o["message"] = e.message;
  o["count"] = e.count;
  o["lastTimestamp"] = e.lastTimestamp;
  o["source"] = e.source;
  if (!e.reportingComponent.empty()) o["reportingComponent"] = e.reportingComponent;
  if (!e.involvedObjectKind.empty()) o["involvedObjectKind"] = e.involvedObjectKind;
  if (!e.involvedObjectName.empty()) o["involvedObjectName"] = e.involvedObjectName;
  if (!e.involvedObjectNamespace.empty()) o["involvedObjectNamespace"] = e.involvedObjectNamespace;
  out = std::move(o);
}

}  // namespace lumavane::cluster::summary
