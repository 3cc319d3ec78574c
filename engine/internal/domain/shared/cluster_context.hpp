#pragma once
// The operations modules' own view of a kubeconfig context and of a
// cluster's health; no JSON, no cluster client.

#include <string>

namespace lumavane::shared {

struct ClusterContext {
  std::string Name;
  std::string Cluster;
  std::string Server;
  std::string User;
  std::string Namespace;
  bool IsCurrent = false;
  std::string Provider;
  std::string AuthType;
  std::string ConfigPath;  // the kubeconfig file the context is read from
  // Equal for contexts that reach the same cluster (API server address and
  // certificate authority); "" when unknown. Never on the wire.
  std::string ClusterIdentity;
  bool operator==(const ClusterContext&) const = default;
};

// "healthy", "degraded" or "offline".
using HealthStatus = std::string;

namespace health {
inline constexpr const char* healthy = "healthy";
inline constexpr const char* degraded = "degraded";
inline constexpr const char* offline = "offline";
}  // namespace health

}  // namespace lumavane::shared
