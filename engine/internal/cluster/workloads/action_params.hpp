#pragma once
// The params records of the workload actions. `replicas` is read only by
// the scale actions.

#include <climits>
#include <cstdint>
#include <optional>
#include <string>

namespace lumavane::cluster::workloads {

// Jobs, cron jobs and daemon sets: {contextName, namespace, name}.
struct WorkloadActionParams {
  std::string contextName;
  std::string ns;
  std::string name;

  template <class V>
  static void members(V& v, WorkloadActionParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
    v("name", p.name);
  }
  template <class C>
  static void checks(C& c, const WorkloadActionParams& p) {
    c.bounded("contextName", p.contextName);
    c.object_namespace("namespace", p.ns);
    c.name("name", p.name);
  }
};

using JobActionParams = WorkloadActionParams;
using CronJobActionParams = WorkloadActionParams;
using DaemonSetActionParams = WorkloadActionParams;

struct ScalableActionParams;
std::optional<std::string> replicasOutOfRange(const ScalableActionParams& p);

// Deployments, replica sets and stateful sets.
struct ScalableActionParams {
  std::string contextName;
  std::string ns;
  std::string name;
  // Decoded wide so that a count beyond the 32-bit range is refused as
  // such (see replicasOutOfRange) instead of being cut.
  std::optional<std::int64_t> replicas;

  template <class V>
  static void members(V& v, ScalableActionParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
    v("name", p.name);
    v("replicas", p.replicas);
  }
  template <class C>
  static void checks(C& c, const ScalableActionParams& p) {
    c.bounded("contextName", p.contextName);
    c.object_namespace("namespace", p.ns);
    c.name("name", p.name);
    if (auto range = replicasOutOfRange(p)) c.fail("Invalid params: " + *range);
  }
};

// The decode error of a `replicas` that a 32-bit count cannot hold, if any.
inline std::optional<std::string> replicasOutOfRange(const ScalableActionParams& p) {
  if (!p.replicas || (*p.replicas >= INT32_MIN && *p.replicas <= INT32_MAX)) return std::nullopt;
  return "replicas: " + std::to_string(*p.replicas) + " is out of range for a 32-bit integer";
}

using DeploymentActionParams = ScalableActionParams;
using ReplicaSetActionParams = ScalableActionParams;
using StatefulSetActionParams = ScalableActionParams;

}  // namespace lumavane::cluster::workloads
