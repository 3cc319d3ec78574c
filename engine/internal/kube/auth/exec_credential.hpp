#pragma once
// The ExecCredential exchange with a plugin, without running it: the request
// in KUBERNETES_EXEC_INFO and the reading of the plugin's answer.

#include <string>
#include <string_view>

#include "errors/result.hpp"
#include "kube/auth/exec_plugin_spec.hpp"
#include "kube/transport/transport_config.hpp"

namespace lumavane::kube {

// The JSON text of KUBERNETES_EXEC_INFO: kind, apiVersion and spec
// (interactive; the cluster when the spec carries one).
std::string exec_info_json(const ExecPluginSpec& spec, bool interactive);

// Reads a plugin's standard output. It must be an ExecCredential of the
// requested version with a status holding a token or a client certificate
// and key (both or neither), and optionally an expirationTimestamp. Error
// texts never quote the output.
Result<Credential> parse_exec_credential(std::string_view output, std::string_view api_version);

}  // namespace lumavane::kube
