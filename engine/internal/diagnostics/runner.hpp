#pragma once
// The four-stage connection test of one context: network (TCP to the API
// server), authentication (which credentials, and whether an exec plugin is
// installed), TLS and health (GET /version with the context's own client
// configuration) and RBAC (is the identity cluster admin, and if not, may it
// list namespaces). The first stage that fails ends the test; its message
// becomes the advice.
//
// Stateless: any number of diagnoses may run at once, each on its request's
// strand. Every network step has its own limit (4 s connect, 5 s version
// request, 4 s per review), all under the caller's call context, except the
// network stage's connect, which only its own limit bounds.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "diagnostics/diagnostic_result.hpp"
#include "errors/result.hpp"
#include "kube/kubeconfig/config.hpp"
#include "kube/rest/client.hpp"
#include "kube/transport/transport_config.hpp"

namespace lumavane::diagnostics {

inline constexpr std::chrono::seconds kConnectLimit{4};
inline constexpr std::chrono::seconds kVersionRequestLimit{5};
inline constexpr std::chrono::seconds kReviewLimit{4};

struct TlsProbe {
  DiagnosticStage stage;
  std::string version;  // "" when the stage failed
};

class Runner {
 public:
  // `config`: the context's client configuration; `user`: its kubeconfig
  // user entry; `client`: its API client. Each may be missing. Never fails:
  // every problem is a stage that did not pass.
  boost::asio::awaitable<DiagnosticResult> Diagnose(CallContext ctx, std::string clusterId,
                                                    std::optional<kube::TransportConfig> config,
                                                    std::optional<kube::kubeconfig::AuthInfo> user,
                                                    std::shared_ptr<kube::Client> client) const;

  // A TCP connection to the host and port of `serverUrl` (443 for https and
  // 80 otherwise when it names no port).
  boost::asio::awaitable<DiagnosticStage> probeNetwork(std::string serverUrl) const;
  // No network step; `path_env` is the PATH searched for exec plugins.
  DiagnosticStage probeAuth(const kube::kubeconfig::AuthInfo* user, const kube::TransportConfig* config,
                            std::string_view path_env) const;
  DiagnosticStage probeAuth(const kube::kubeconfig::AuthInfo* user, const kube::TransportConfig* config) const;
  boost::asio::awaitable<TlsProbe> probeTLSAndHealth(CallContext ctx, kube::TransportConfig config) const;
  boost::asio::awaitable<DiagnosticStage> probeRBAC(CallContext ctx, std::shared_ptr<kube::Client> client) const;
};

// "https://host:port/prefix" of a client configuration (IPv6 hosts in brackets).
std::string server_url_of(const kube::TransportConfig& config);

// Where the network stage connects for `serverUrl`: host, port and the
// "host:port" it names; the URL reader's message when it is no URL.
struct NetworkTarget {
  std::string host;
  std::string port;
  std::string shown;
};
Result<NetworkTarget> network_target(std::string_view serverUrl);

}  // namespace lumavane::diagnostics
