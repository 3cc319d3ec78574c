#pragma once
// What an exec credential plugin is and what it may be told, as the
// client-configuration layer takes it from a kubeconfig user entry.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/json/value.hpp>

#include "errors/result.hpp"

namespace lumavane::kube {

inline constexpr std::string_view kExecApiV1 = "client.authentication.k8s.io/v1";
inline constexpr std::string_view kExecApiV1beta1 = "client.authentication.k8s.io/v1beta1";

enum class ExecInteractiveMode {
  never,         // the plugin must not ask the user anything
  if_available,  // it may, when a terminal is there (never for the engine)
  always,        // it needs a terminal; runs fail, the engine has none
};

// The cluster as a plugin with provideClusterInfo sees it.
struct ExecClusterInfo {
  std::string server;
  std::string tls_server_name;
  bool insecure_skip_tls_verify = false;
  std::string certificate_authority_pem;
  std::string proxy_url;
  bool disable_compression = false;
  // The cluster's extension named "client.authentication.k8s.io/exec".
  std::optional<boost::json::value> config;
};

struct ExecPluginSpec {
  // A path (relative ones already resolved by the caller) when it holds a
  // "/", otherwise a program name looked up on PATH at each run.
  std::string command;
  std::vector<std::string> args;
  // Added to the engine's own environment, later entries winning.
  std::vector<std::pair<std::string, std::string>> env;
  std::string api_version;
  std::string install_hint;
  ExecInteractiveMode interactive_mode = ExecInteractiveMode::never;
  std::optional<ExecClusterInfo> cluster;
  // Largest standard output read from one run.
  std::size_t max_output = 1024 * 1024;
};

// Rejects a spec no run could succeed with: no command, an unsupported API
// version, an environment entry without a name.
Status validate_exec_plugin_spec(const ExecPluginSpec& spec);

}  // namespace lumavane::kube
