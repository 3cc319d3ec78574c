#pragma once
// A kubeconfig user's exec plugin as the auth layer runs it.

#include <string>

#include "errors/result.hpp"
#include "kube/auth/exec_plugin_spec.hpp"
#include "kube/kubeconfig/config.hpp"

namespace lumavane::kube {

// The spec for `user.exec`. A command holding a "/" resolves against the
// user entry's file; a bare name is looked up on PATH at each run. An empty
// interactiveMode means IfAvailable for v1beta1 and is refused for v1, which
// requires it. `cluster_ca_pem` is the cluster's authority as the client
// uses it, told to plugins that ask for cluster information.
Result<ExecPluginSpec> exec_plugin_spec(const kubeconfig::AuthInfo& user, const kubeconfig::Cluster& cluster,
                                        const std::string& cluster_ca_pem);

}  // namespace lumavane::kube
