#pragma once
// The four controller kinds of the apps/v1 group and the texts that name
// them in paths, YAML views and messages.

#include <string_view>

#include "kube/rest/resource_path.hpp"

namespace lumavane::cluster::workloads {

struct AppsKind {
  std::string_view resource;  // "deployments"
  std::string_view kind;      // "Deployment"
  std::string_view word;      // "deployment", in messages
};

inline constexpr AppsKind kDeploymentKind{"deployments", "Deployment", "deployment"};
inline constexpr AppsKind kReplicaSetKind{"replicasets", "ReplicaSet", "replicaset"};
inline constexpr AppsKind kStatefulSetKind{"statefulsets", "StatefulSet", "statefulset"};
inline constexpr AppsKind kDaemonSetKind{"daemonsets", "DaemonSet", "daemonset"};

inline kube::ResourcePath apps_path(const AppsKind& k) {
  return kube::ResourcePath::of("apps", "v1", std::string(k.resource));
}

}  // namespace lumavane::cluster::workloads
