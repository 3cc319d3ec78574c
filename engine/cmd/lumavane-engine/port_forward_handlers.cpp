// The port-forward methods. Listing and stopping work on the engine's own
// session table: they name no context and reach no cluster.

#include <chrono>
#include <string>

#include "builtin_method.hpp"
#include "cluster/portforward/port_forwards.hpp"
#include "json/encode.hpp"
#include "networking_handlers.hpp"

namespace lumavane::engine {

namespace pf = cluster::portforward;
namespace asio = boost::asio;
using namespace std::chrono_literals;

NamedHandlers port_forward_methods(cluster::Manager& manager) {
  NamedHandlers methods;
  // Validation failures are answered as cluster failures too.
  methods.emplace_back(
      "portforwards.start",
      builtin_method<pf::PortForwardRequest, pf::PortForwardSession>(
          manager, {Decode::strict, 25s, std::string(ipc::codes::connection_failed), "Failed to start port forward"},
          pf::async_StartPortForward));
  methods.emplace_back("portforwards.list", [&manager](std::string) -> asio::awaitable<ipc::HandlerReply> {
    co_return ipc::HandlerReply::with_result(json::to_value(pf::ListPortForwards(manager)));
  });
  methods.emplace_back("portforwards.stop", [&manager](std::string params) -> asio::awaitable<ipc::HandlerReply> {
    auto p = params::decode<pf::StopPortForwardParams>(params, Decode::strict);
    if (!p) co_return invalid_params(p.error().text());
    auto stopped = co_await pf::async_StopPortForward(manager, std::move(p->id));
    if (!stopped) co_return failure(ipc::codes::internal_error, "Failed to stop port forward", stopped.error());
    co_return ipc::HandlerReply::with_result(json::to_value(*stopped));
  });
  return methods;
}

}  // namespace lumavane::engine
