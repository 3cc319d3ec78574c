/*
 * Builds the spec for running a user's exec plugin from the user entry and the cluster it is used
 * with. The command line is copied and validated first, then interactiveMode is settled from its
 * text and the API version, and cluster details are added last if the plugin asks for them. The
 * first problem found ends the work with an error.
 */
#include "kube/clientconfig/exec_plugin_config.hpp"

#include "kube/kubeconfig/paths.hpp"

namespace lumavane::kube {

namespace {

constexpr std::string_view kExecClusterExtension = "client.authentication.k8s.io/exec";

}  // namespace

Result<ExecPluginSpec> exec_plugin_spec(const kubeconfig::AuthInfo& user, const kubeconfig::Cluster& cluster,
                                        const std::string& cluster_ca_pem) {
  // The caller must have checked that user.exec is set.
  const kubeconfig::ExecConfig& exec = *user.exec;
  ExecPluginSpec spec;
  spec.command = exec.command;
  // With a user entry from /home/u/.kube/config, "bin/login" resolves under /home/u/.kube, while
  // "login" stays as it is.
  if (spec.command.find('/') != std::string::npos) spec.command = kubeconfig::resolve_path(user.origin, spec.command);
  spec.args = exec.args;
  for (const auto& var : exec.env) spec.env.emplace_back(var.name, var.value);
  spec.api_version = exec.api_version;
  spec.install_hint = exec.install_hint;
  if (auto st = validate_exec_plugin_spec(spec); !st) return st.error();

  const std::string& mode = exec.interactive_mode;
  if (mode == "Never") {
    spec.interactive_mode = ExecInteractiveMode::never;
  } else if (mode == "IfAvailable" || (mode.empty() && exec.api_version == kExecApiV1beta1)) {
    spec.interactive_mode = ExecInteractiveMode::if_available;
  } else if (mode == "Always") {
    spec.interactive_mode = ExecInteractiveMode::always;
  } else if (mode.empty()) {
    return Error("exec plugin needs interactiveMode (Never, IfAvailable or Always) with apiVersion " +
                 exec.api_version);
  } else {
    return Error("exec plugin interactiveMode \"" + mode + "\" is not one of Never, IfAvailable, Always");
  }

  if (exec.provide_cluster_info) {
    ExecClusterInfo info;
    info.server = cluster.server;
    info.tls_server_name = cluster.tls_server_name;
    info.insecure_skip_tls_verify = cluster.insecure_skip_tls_verify;
    info.certificate_authority_pem = cluster_ca_pem;
    info.proxy_url = cluster.proxy_url;
    info.disable_compression = cluster.disable_compression;
    for (const auto& ext : cluster.extensions) {
      // The loop does not stop at a match, so the last extension of this name wins.
      if (ext.name == kExecClusterExtension) info.config = ext.extension;
    }
    spec.cluster = std::move(info);
  }
  return spec;
}

}  // namespace lumavane::kube
