// "cilium.hubbleFlows": recent flows of the Hubble relay.

#include <chrono>
#include <string>

#include "builtin_method.hpp"
#include "cluster/hubble/hubble_flows.hpp"
#include "networking_handlers.hpp"

namespace lumavane::engine {

namespace hubble = cluster::hubble;
using namespace std::chrono_literals;

// Returns a list even for its one method, the shape handlers_in_order reads from each group. The
// name must also stand in the order given there, or the whole collection ends in an error.
NamedHandlers hubble_methods(cluster::Manager& manager) {
  NamedHandlers methods;
  methods.emplace_back(
      "cilium.hubbleFlows",
      builtin_method<hubble::ListHubbleFlowsParams, hubble::ListHubbleFlowsResult>(
          manager, {Decode::strict, 35s, std::string(ipc::codes::connection_failed), "Failed to read Hubble flows"},
          hubble::async_ListHubbleFlows));
  return methods;
}

}  // namespace lumavane::engine
