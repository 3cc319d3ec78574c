#pragma once
// Port-forward sessions: "portforwards.start", "portforwards.list" and
// "portforwards.stop" over the Manager's session table, and the pieces the
// Hubble flow reader shares (the pod port-forward and the endpoint pod).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "cluster/manager.hpp"
#include "cluster/portforward/records.hpp"
#include "cluster/portforward/upstream_hop.hpp"
#include "errors/result.hpp"
#include "kube/rest/client.hpp"
#include "kube/transport/transport_config.hpp"

namespace lumavane::cluster::portforward {

// Stopped sessions stay listed, with their counts and last error, until this
// many stopped after them.
inline constexpr std::size_t kStoppedSessionsKept = 20;

// Starts the upstream hop and opens one stream to the pod through it before
// anything is promised, waiting up to 15 s: a forward the server refuses
// fails here with the server's reason. `on_connection_error` hears the
// failure of each later forwarded connection.
boost::asio::awaitable<Result<PodForward>> async_startPodPortForward(
    CallContext ctx, boost::asio::any_io_executor executor, const kube::TransportConfig& config, std::string ns,
    std::string pod, std::uint16_t port, std::function<void(const Error&)> on_connection_error);

// The first ready pod behind the Service, from its Endpoints object.
boost::asio::awaitable<Result<std::string>> resolveServiceEndpointPod(CallContext ctx, kube::Client& client,
                                                                      std::string ns, std::string service);

// The start request after its checks (everything before a cluster is asked).
struct CheckedRequest {
  std::string ns;
  std::string kind;  // "service" or "pod"
  std::string name;
  std::string address;  // "127.0.0.1" or "::1"
  std::uint16_t local_port = 0;
};
Result<CheckedRequest> check_request(const PortForwardRequest& request);

// "pf-" and 8 hexadecimal digits of secure random bytes.
std::string newPortForwardID();

// Active sessions first, then newest start first.
void sort_sessions(std::vector<PortForwardSession>& rows);

boost::asio::awaitable<Result<PortForwardSession>> async_StartPortForward(Manager& manager, CallContext ctx,
                                                                          PortForwardRequest request);
ListPortForwardsResult ListPortForwards(Manager& manager);
// The stopped session's snapshot, once its local port is free.
boost::asio::awaitable<Result<PortForwardSession>> async_StopPortForward(Manager& manager, std::string id);
boost::asio::awaitable<void> async_StopAllPortForwards(Manager& manager);
// Sessions of every context whose status is "active".
std::int64_t count_active_port_forwards(Manager& manager);

}  // namespace lumavane::cluster::portforward
