#pragma once
// "cilium.hubbleFlows": recent flows read from the Hubble relay of a Cilium
// cluster through a port-forward to the relay's pod, one call at a time;
// nothing is kept between calls.

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "cluster/hubble/records.hpp"
#include "cluster/manager.hpp"
#include "errors/result.hpp"

namespace lumavane::cluster::hubble {

// 0 or less asks for 50, more than 500 for 500.
std::int64_t flow_count(std::int64_t number);

boost::asio::awaitable<Result<ListHubbleFlowsResult>> async_ListHubbleFlows(Manager& manager, CallContext ctx,
                                                                            ListHubbleFlowsParams params);

}  // namespace lumavane::cluster::hubble
