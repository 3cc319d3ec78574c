#pragma once
// The pod row of every pod list and of the "pods.changed" notification,
// rendered from one Pod object by a pure function. Each record lists its wire
// members once: members in their fixed order, the optional ones left out when
// empty (json::encode for a value, json::write_encoded for text).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "json/decode.hpp"

#include "kube/protobuf/core.pb.h"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::summary {

struct ContainerEnvVar {
  std::string name;
  std::string value;
  std::string valueFrom;  // "Secret:s[k]", "ConfigMap:c[k]", "Field:path" or "DynamicRef"
  template <class V>
  static void members(V& v, ContainerEnvVar& r) {
    v("name", r.name);
    v("value", r.value, json::omit_empty);
    v("valueFrom", r.valueFrom, json::omit_empty);
  }
};

struct ContainerPortInfo {
  std::string name;
  std::int32_t containerPort = 0;
  std::string protocol;
  template <class V>
  static void members(V& v, ContainerPortInfo& r) {
    v("name", r.name, json::omit_empty);
    v("containerPort", r.containerPort);
    v("protocol", r.protocol, json::omit_empty);
  }
};

struct ContainerVolumeMountInfo {
  std::string name;
  std::string mountPath;
  bool readOnly = false;
  template <class V>
  static void members(V& v, ContainerVolumeMountInfo& r) {
    v("name", r.name);
    v("mountPath", r.mountPath);
    v("readOnly", r.readOnly, json::omit_empty);
  }
};

struct ContainerResourceItem {
  std::string cpu;
  std::string memory;
  template <class V>
  static void members(V& v, ContainerResourceItem& r) {
    v("cpu", r.cpu, json::omit_empty);
    v("memory", r.memory, json::omit_empty);
  }
};

struct ContainerResourcesInfo {
  std::optional<ContainerResourceItem> requests;
  std::optional<ContainerResourceItem> limits;
  template <class V>
  static void members(V& v, ContainerResourcesInfo& r) {
    v("requests", r.requests, json::omit_empty);
    v("limits", r.limits, json::omit_empty);
  }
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
  template <class V>
  static void members(V& v, ContainerInfo& r) {
    v("name", r.name);
    v("image", r.image);
    v("ready", r.ready);
    v("restartCount", r.restartCount);
    v("state", r.state);
    v("stateReason", r.stateReason, json::omit_empty);
    v("exitCode", r.exitCode, json::omit_empty);
    v("lastTerminatedReason", r.lastTerminatedReason, json::omit_empty);
    v("lastTerminatedMessage", r.lastTerminatedMessage, json::omit_empty);
    v("waitingReason", r.waitingReason, json::omit_empty);
    v("waitingMessage", r.waitingMessage, json::omit_empty);
    v("env", r.env, json::omit_empty);
    v("ports", r.ports, json::omit_empty);
    v("volumeMounts", r.volumeMounts, json::omit_empty);
    v("resources", r.resources, json::omit_empty);
  }
};

struct PodConditionItem {
  std::string type;
  std::string status;
  std::string lastTransitionTime;  // "" when the condition has none
  std::string reason;
  std::string message;
  template <class V>
  static void members(V& v, PodConditionItem& r) {
    v("type", r.type);
    v("status", r.status);
    v("lastTransitionTime", r.lastTransitionTime, json::omit_empty);
    v("reason", r.reason, json::omit_empty);
    v("message", r.message, json::omit_empty);
  }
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
  template <class V>
  static void members(V& v, PodSummary& r) {
    v("name", r.name);
    v("namespace", r.ns);
    v("status", r.status);
    v("ready", r.ready);
    v("restarts", r.restarts);
    v("age", r.age);
    v("cpu", r.cpu);
    v("cpuPercent", r.cpuPercent);
    v("memory", r.memory);
    v("memoryPercent", r.memoryPercent);
    v("nodeName", r.nodeName);
    v("ip", r.ip);
    v("containers", r.containers, json::null_empty);
    v("creationTimestamp", r.creationTimestamp);
    v("labels", r.labels, json::omit_empty);
    v("annotations", r.annotations, json::omit_empty);
    v("controlledBy", r.controlledBy, json::omit_empty);
    v("qosClass", r.qosClass, json::omit_empty);
    v("conditions", r.conditions, json::omit_empty);
  }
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

}  // namespace lumavane::cluster::summary
