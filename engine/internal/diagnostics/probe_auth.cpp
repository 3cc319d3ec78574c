#include <cstdlib>

#include <fmt/format.h>
#include <boost/json/array.hpp>

#include "diagnostics/program_lookup.hpp"
#include "diagnostics/runner.hpp"
#include "kube/auth/exec_credential_source.hpp"
#include "kube/auth/token_file_source.hpp"
#include "kube/kubeconfig/paths.hpp"

namespace lumavane::diagnostics {

namespace {

DiagnosticStage auth_stage(bool passed, std::string message) {
  DiagnosticStage stage;
  stage.name = "authentication";
  stage.passed = passed;
  stage.message = std::move(message);
  return stage;
}

}  // namespace

DiagnosticStage Runner::probeAuth(const kube::kubeconfig::AuthInfo* user, const kube::TransportConfig* config,
                                  std::string_view path_env) const {
  if (user && user->exec) {
    const std::string& written = user->exec->command;
    // A relative path means the user entry's file's directory, as the client runs it.
    std::string command = written;
    if (command.find('/') != std::string::npos) command = kube::kubeconfig::resolve_path(user->origin, command);
    if (!program_found(command, path_env)) {
      auto stage = auth_stage(false, fmt::format("Credential helper binary '{}' was not found in system PATH. "
                                                 "Please install the CLI plugin.",
                                                 written));
      stage.details["command"] = written;
      return stage;
    }
    auto stage = auth_stage(true, fmt::format("Exec plugin '{}' found in PATH and configured", written));
    boost::json::array args;
    for (const auto& a : user->exec->args) args.emplace_back(a);
    stage.details["args"] = std::move(args);
    stage.details["command"] = written;
    return stage;
  }
  if (user && (!user->client_certificate_data.empty() || !user->client_certificate.empty())) {
    return auth_stage(true, "Client X.509 certificate and private key configured");
  }
  if (user && (!user->token.empty() || !user->token_file.empty())) {
    return auth_stage(true, "Bearer token authentication configured");
  }
  if (config) {
    if (const auto* exec = dynamic_cast<const kube::ExecCredentialSource*>(config->credentials.get())) {
      const std::string& command = exec->spec().command;
      if (!program_found(command, path_env)) {
        return auth_stage(false, fmt::format("Credential helper binary '{}' was not found in PATH", command));
      }
      return auth_stage(true, fmt::format("Exec plugin '{}' configured", command));
    }
    if (!config->tls.client_cert_pem.empty()) {
      return auth_stage(true, "Client X.509 certificate and private key configured");
    }
    if (!config->bearer_token.empty() ||
        dynamic_cast<const kube::TokenFileSource*>(config->credentials.get()) != nullptr) {
      return auth_stage(true, "Bearer token authentication configured");
    }
  }
  return auth_stage(true, "Anonymous or default credential configured");
}

DiagnosticStage Runner::probeAuth(const kube::kubeconfig::AuthInfo* user, const kube::TransportConfig* config) const {
  const char* path = std::getenv("PATH");
  return probeAuth(user, config, path ? std::string_view(path) : std::string_view());
}

}  // namespace lumavane::diagnostics
