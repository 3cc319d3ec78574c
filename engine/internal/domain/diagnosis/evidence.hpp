#pragma once
// What the cluster says about one pod, collected once for its diagnosis:
// the pod, its containers (init containers first), their probes, usage and
// log excerpts, and the pod's events. Texts are empty when the cluster gives
// nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumavane::domain::diagnosis {

struct Condition {
  std::string Type;
  std::string Status;
  std::string LastTransitionTime;  // RFC 3339, the engine's local zone
  std::string Reason;
  std::string Message;
};

struct PodSnapshot {
  std::string Name;
  std::string Namespace;
  std::string Phase;
  std::string NodeName;
  std::vector<Condition> Conditions;
  // The first owner reference.
  std::string OwnerKind;
  std::string OwnerName;
  // What a rollout restart rolls: the Deployment of a ReplicaSet owner,
  // else the owner itself.
  std::string WorkloadKind;
  std::string WorkloadName;
};

// Quantities in the API's own notation (250m, 128Mi).
struct ResourceList {
  std::string CPU;
  std::string Memory;
};

struct Probe {
  std::string Kind;  // "readiness", "liveness" or "startup"
  bool Configured = true;
  std::string Handler;
  std::int32_t InitialDelaySeconds = 0;
  std::int32_t TimeoutSeconds = 0;
  std::int32_t PeriodSeconds = 0;
  std::int32_t FailureThreshold = 0;
  std::int32_t SuccessThreshold = 0;
  std::string Status;  // "pass", "warning" or "fail"
  std::string Message;
};

struct Container {
  std::string Name;
  std::string Image;
  bool Init = false;  // declared among the init containers
  // An init container that restarts always: it runs beside the others for
  // the pod's life instead of completing before them.
  bool Sidecar = false;
  bool Ready = false;
  std::int32_t RestartCount = 0;
  std::string State;  // "Running", "Waiting", "Terminated" or "Unknown"
  std::string StateReason;
  std::string StateMessage;
  // Of the current termination, else of the last one.
  std::optional<std::int32_t> ExitCode;
  std::string LastTerminatedReason;
  std::string LastTerminatedMessage;
  std::optional<ResourceList> Requests;
  std::optional<ResourceList> Limits;
  std::int64_t CPUUsageMillicores = 0;
  std::int64_t MemoryUsageBytes = 0;
  bool MetricsAvailable = false;
  std::vector<Probe> Probes;  // readiness, liveness, startup
  std::string LogExcerpt;
  std::string LogSource;  // "previous" or "current"
  std::string LogError;
};

struct Event {
  std::string Context;
  std::string Type;
  std::string Reason;
  std::string Message;
  std::int32_t Count = 0;
  std::string LastTimestamp;
  std::string Source;
  std::string InvolvedObjectKind;
  std::string InvolvedObjectName;
  std::string InvolvedObjectNamespace;
  // The container an event is about, as "spec.containers{app}".
  std::string InvolvedObjectFieldPath;
};

struct Snapshot {
  std::string ContextName;
  PodSnapshot Pod;
  std::vector<Container> Containers;
  std::vector<Event> Events;  // as the cluster listed them
  bool MetricsAvailable = false;
};

}  // namespace lumavane::domain::diagnosis
