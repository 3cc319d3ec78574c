#include "cluster/absolute_paths.hpp"

#include "kube/kubeconfig/paths.hpp"

namespace lumavane::cluster {

using kubeconfig::resolve_path;

void make_paths_absolute(kubeconfig::Cluster& cluster) {
  cluster.certificate_authority = resolve_path(cluster.origin, cluster.certificate_authority);
}

void make_paths_absolute(kubeconfig::AuthInfo& user) {
  user.client_certificate = resolve_path(user.origin, user.client_certificate);
  user.client_key = resolve_path(user.origin, user.client_key);
  user.token_file = resolve_path(user.origin, user.token_file);
  // A bare program name is looked up on PATH and stays as it is.
  if (user.exec && user.exec->command.find('/') != std::string::npos) {
    user.exec->command = resolve_path(user.origin, user.exec->command);
  }
}

void make_paths_absolute(kubeconfig::Config& config) {
  for (auto& [name, cluster] : config.clusters) make_paths_absolute(cluster);
  for (auto& [name, user] : config.auth_infos) make_paths_absolute(user);
}

}  // namespace lumavane::cluster
