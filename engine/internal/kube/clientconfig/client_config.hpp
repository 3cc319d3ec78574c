#pragma once
// From a kubeconfig context to what the transport needs: the server, TLS
// material, credentials, impersonation, proxy and the engine's per-context
// limits (10 s per request including the body, 50 requests per second with
// bursts of 100). Settings that contradict each other are refused here, once,
// when the client is built; nothing here contacts the cluster.

#include <chrono>
#include <string_view>

#include "errors/result.hpp"
#include "kube/kubeconfig/config.hpp"
#include "kube/transport/transport_config.hpp"

namespace lumavane::kube {

inline constexpr std::chrono::seconds kContextRequestTimeout{10};
// How long a stream's request may wait for the answer's header.
inline constexpr std::chrono::seconds kStreamAnswerTimeout{10};
inline constexpr double kContextQps = 50;
inline constexpr int kContextBurst = 100;

// The transport configuration of `context_name` (the current context when
// empty). Relative file paths resolve against the directory of the file
// each entry came from, and the files they name are read now. Credentials,
// in order of precedence: a token file (read again whenever it changes; it
// wins over a token beside it), a token, basic auth, the auth-provider's
// id-token; an exec plugin only when none of these nor a client certificate
// is set. Refused: two of token, basic auth and auth-provider; exec together
// with auth-provider; certificate or key given both as data and as file, or
// one without the other; certificate authority given both ways, or together
// with insecure-skip-tls-verify; impersonated uid, groups or extras without
// a user; unsupported proxies and plugin settings.
Result<TransportConfig> transport_config_for_context(const kubeconfig::Config& config, std::string_view context_name);

// The same configuration for long-lived streams (watches, followed logs,
// exec sessions): no per-request time limit, but a limit on the wait for
// the answer; the credentials stay shared.
TransportConfig for_long_lived_streams(TransportConfig config);

}  // namespace lumavane::kube
