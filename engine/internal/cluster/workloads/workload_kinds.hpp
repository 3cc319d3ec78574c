#pragma once
// The workload kinds that take actions, one table entry each: where they
// live, the words that name them, and which verbs they take. The action
// methods are registered from this table, so a new kind is one entry.

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "kube/rest/resource_path.hpp"

namespace lumavane::cluster::workloads {

enum class Verb { restart, scale, remove, suspend, resume, trigger };

// "restart", "scale", "delete", ...: the verb in method names and messages.
std::string_view verb_word(Verb v);

struct WorkloadKind {
  std::string_view resource;  // "deployments", also the method prefix
  std::string_view group;     // "apps"
  std::string_view version;   // "v1"
  std::string_view kind;      // "Deployment"
  std::string_view word;      // "deployment", in messages
  // Its action params carry `replicas` (decoded, and range-checked, for
  // every verb of the kind).
  bool scalable = false;
  // The propagation of a delete; "" leaves it to the server.
  std::string_view delete_propagation;
  // The verbs it takes, in the order their methods are registered.
  std::array<Verb, 4> verbs{};
  std::size_t verb_count = 0;

  std::span<const Verb> taken_verbs() const { return {verbs.data(), verb_count}; }
  bool takes(Verb v) const;
  kube::ResourcePath path() const;
};

inline constexpr WorkloadKind kDeploymentKind{
    "deployments", "apps", "v1", "Deployment", "deployment", true, "", {Verb::restart, Verb::scale, Verb::remove}, 3};
inline constexpr WorkloadKind kReplicaSetKind{
    "replicasets", "apps", "v1", "ReplicaSet", "replicaset", true, "", {Verb::scale, Verb::remove}, 2};
inline constexpr WorkloadKind kStatefulSetKind{"statefulsets",
                                               "apps",
                                               "v1",
                                               "StatefulSet",
                                               "statefulset",
                                               true,
                                               "",
                                               {Verb::restart, Verb::scale, Verb::remove},
                                               3};
inline constexpr WorkloadKind kDaemonSetKind{
    "daemonsets", "apps", "v1", "DaemonSet", "daemonset", false, "", {Verb::restart, Verb::remove}, 2};
// The batch API orphans a job's pods unless told otherwise; operators
// deleting a job expect its pods to go too.
inline constexpr WorkloadKind kJobKind{"jobs", "batch", "v1", "Job", "job", false, "Background", {Verb::remove}, 1};
inline constexpr WorkloadKind kCronJobKind{
    "cronjobs", "batch", "v1", "CronJob",
    "cronjob",  false,   "",   {Verb::suspend, Verb::resume, Verb::remove, Verb::trigger},
    4};

// In the order their action methods are registered.
inline constexpr std::array<const WorkloadKind*, 6> kWorkloadKinds = {
    &kDeploymentKind, &kReplicaSetKind, &kStatefulSetKind, &kDaemonSetKind, &kJobKind, &kCronJobKind};

}  // namespace lumavane::cluster::workloads
