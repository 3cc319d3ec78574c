#pragma once
// One Kubernetes event as a row: the "events.warning" notification, the
// overview's warning events and the rows of "pods.events".

#include <cstdint>
#include <string>

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

namespace lumavane::cluster::summary {

struct PodEventItem {
  std::string context;  // the watching context; "" in overview and pod-event rows
  std::string type;
  std::string reason;
  std::string message;
  std::int32_t count = 0;
  // lastTimestamp, else eventTime, else the zero time's text; local zone.
  std::string lastTimestamp;
  std::string source;  // the source component
  // Who reported it; events.k8s.io writers leave source empty and set this.
  std::string reportingComponent;
  std::string involvedObjectKind;
  std::string involvedObjectName;
  std::string involvedObjectNamespace;
  // Which part of the object, such as "spec.containers{app}"; not written.
  std::string involvedObjectFieldPath;
};

// The row of an Event object (core v1), without context.
PodEventItem eventItemFromEvent(const boost::json::value& event);

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const PodEventItem& e);

}  // namespace lumavane::cluster::summary
