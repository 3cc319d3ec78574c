#pragma once
// The pod row of every pod list and of the "pods.changed" notification,
// rendered from one Pod object by a pure function.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "kube/protobuf/core.pb.h"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::summary {

struct ContainerEnvVar {
  std::string name;
  std::string value;
  std::string valueFrom;  // "Secret:s[k]", "ConfigMap:c[k]", "Field:path" or "DynamicRef"
};

struct ContainerPortInfo {
  std::string name;
  std::int32_t containerPort = 0;
  std::string protocol;
};

struct ContainerVolumeMountInfo {
  std::string name;
  std::string mountPath;
  bool readOnly = false;
};

struct ContainerResourceItem {
  std::string cpu;
  std::string memory;
};

struct ContainerResourcesInfo {
  std::optional<ContainerResourceItem> requests;
  std::optional<ContainerResourceItem> limits;
};

struct ContainerInfo {
  std::string name;
  std::string image;
  bool ready = false;
  std::int32_t restartCount = 0;
  std::string state;  // "Running", "Waiting", "Terminated" or "Unknown"
  std::string stateReason;
  // Of the previous termination, not the current state.
  std::optional<std::int32_t> exitCode;
  std::string lastTerminatedReason;
  std::string lastTerminatedMessage;
  std::string waitingReason;
  std::string waitingMessage;
  std::vector<ContainerEnvVar> env;
  std::vector<ContainerPortInfo> ports;
  std::vector<ContainerVolumeMountInfo> volumeMounts;
  std::optional<ContainerResourcesInfo> resources;
};

struct PodConditionItem {
  std::string type;
  std::string status;
  std::string lastTransitionTime;  // "" when the condition has none
  std::string reason;
  std::string message;
};

struct PodSummary {
  std::string name;
  std::string ns;
  std::string status;
  std::string ready;  // "ready/spec containers"
  std::int32_t restarts = 0;
  std::string age;
  std::string cpu;  // "250m" or "-"
  int cpuPercent = 0;
  std::string memory;  // formatBytes or "-"
  int memoryPercent = 0;
  std::string nodeName;
  std::string ip;
  // Written as null when empty.
  std::vector<ContainerInfo> containers;
  std::string creationTimestamp;
  std::map<std::string, std::string> labels;
  std::map<std::string, std::string> annotations;
  std::string controlledBy;  // "Kind/name" of the first owner reference
  std::string qosClass;
  std::vector<PodConditionItem> conditions;
};

// The row of `pod` with its age measured at `now`. The one rule behind both
// encodings: a JSON object is first read into the same message.
PodSummary convertPodToSummary(const kube::pb::Pod& pod, kube::TimePoint now);
PodSummary convertPodToSummary(const boost::json::value& pod, kube::TimePoint now);
// The same at the engine's clock.
PodSummary convertPodToSummary(const boost::json::value& pod);

// The display status: "Terminating", else the first waiting or terminated
// reason of the containers, else the phase.
std::string podDisplayStatus(const kube::pb::Pod& pod);
std::string podDisplayStatus(const boost::json::value& pod);

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const PodSummary& s);
void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const ContainerInfo& c);

}  // namespace lumavane::cluster::summary
