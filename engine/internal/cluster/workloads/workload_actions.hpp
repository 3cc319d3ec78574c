#pragma once
// Restart, scale and delete of the workload kinds of the kind table. Restart
// and scale patch the one field they change (scale through the kind's scale
// sub-resource), so the controller writing the object at the same moment
// cannot make them fail; every success drops the context's overviews.

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "cluster/manager.hpp"
#include "cluster/workloads/action_params.hpp"
#include "cluster/workloads/workload_kinds.hpp"
#include "errors/result.hpp"

namespace lumavane::cluster::workloads {

// `verb` is restart, scale or delete, and one that `kind` takes; anything
// else is refused before any cluster call. Scale needs `replicas`, zero or
// more and within 32 bits. A delete leaves what the object owns to the
// kind's propagation.
boost::asio::awaitable<Status> async_WorkloadAction(Manager& manager, CallContext ctx, const WorkloadKind& kind,
                                                    Verb verb, ScalableActionParams params);

}  // namespace lumavane::cluster::workloads
