#include "diagnostics/runner.hpp"

#include "diagnostics/elapsed.hpp"

namespace lumavane::diagnostics {

namespace asio = boost::asio;

asio::awaitable<DiagnosticResult> Runner::Diagnose(CallContext ctx, std::string clusterId,
                                                   std::optional<kube::TransportConfig> config,
                                                   std::optional<kube::kubeconfig::AuthInfo> user,
                                                   std::shared_ptr<kube::Client> client) const {
  const auto start = std::chrono::steady_clock::now();
  DiagnosticResult result;
  result.clusterId = std::move(clusterId);
  auto failed = [&](std::string remediation) {
    result.status = "failed";
    result.latencyMs = ms_since(start);
    result.remediation = std::move(remediation);
    return std::move(result);
  };
  if (!config) co_return failed("No configuration available for this cluster context.");

  auto network = co_await probeNetwork(server_url_of(*config));
  const bool network_passed = network.passed;
  const std::int64_t network_latency = network.latencyMs;
  result.stages["network"] = std::move(network);
  if (!network_passed) {
    co_return failed("API server endpoint unreachable. Verify your internet connection, VPN, or local cluster status.");
  }

  auto auth = probeAuth(user ? &*user : nullptr, &*config);
  const bool auth_passed = auth.passed;
  const std::string auth_message = auth.message;
  result.stages["authentication"] = std::move(auth);
  if (!auth_passed) co_return failed(auth_message);

  auto tls = co_await probeTLSAndHealth(ctx, *config);
  const bool tls_passed = tls.stage.passed;
  const std::string tls_message = tls.stage.message;
  const std::int64_t tls_latency = tls.stage.latencyMs;
  result.stages["tls"] = std::move(tls.stage);
  if (!tls_passed) co_return failed(tls_message);

  auto rbac = co_await probeRBAC(ctx, std::move(client));
  result.status = rbac.passed ? "connected" : "degraded";
  result.stages["rbac"] = std::move(rbac);
  result.serverVersion = std::move(tls.version);
  result.latencyMs = tls_latency > 0 ? tls_latency : network_latency > 0 ? network_latency : ms_since(start);
  co_return result;
}

}  // namespace lumavane::diagnostics
