/*
 * Declares the result type and entry points for listing four controller kinds in one context,
 * along with their conversion to JSON. One template holds the rows, and an alias per kind names
 * the instantiation its list call returns. Awaiting a call gives either a complete result or an
 * error; a result then becomes JSON through boost::json::value_from.
 */
#pragma once
// The lists of deployments, replica sets, stateful sets and daemon sets:
// one request per call, rows sorted by namespace, then name.

#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "calls/call_context.hpp"
#include "cluster/manager.hpp"
#include "cluster/workloads/daemonset_summary.hpp"
#include "cluster/workloads/deployment_summary.hpp"
#include "cluster/workloads/replicaset_summary.hpp"
#include "cluster/workloads/statefulset_summary.hpp"
#include "errors/result.hpp"

namespace lumavane::cluster::workloads {

// Written as {"items": [...], "totalCount": n}, items never null.
template <class Row>
struct ListRowsResult {
  // Filled row by row during the listing and sorted before the result is returned; an empty vector
  // is a valid result, not an error.
  std::vector<Row> items;
};

using ListDeploymentsResult = ListRowsResult<DeploymentSummary>;
using ListReplicaSetsResult = ListRowsResult<ReplicaSetSummary>;
using ListStatefulSetsResult = ListRowsResult<StatefulSetSummary>;
using ListDaemonSetsResult = ListRowsResult<DaemonSetSummary>;

// The awaitable keeps `manager` by reference, so the manager must outlive it; the other arguments
// are moved into it.
boost::asio::awaitable<Result<ListDeploymentsResult>> async_ListDeployments(Manager& manager, CallContext ctx,
                                                                            std::string contextName, std::string ns);
boost::asio::awaitable<Result<ListReplicaSetsResult>> async_ListReplicaSets(Manager& manager, CallContext ctx,
                                                                            std::string contextName, std::string ns);
boost::asio::awaitable<Result<ListStatefulSetsResult>> async_ListStatefulSets(Manager& manager, CallContext ctx,
                                                                              std::string contextName, std::string ns);
boost::asio::awaitable<Result<ListDaemonSetsResult>> async_ListDaemonSets(Manager& manager, CallContext ctx,
                                                                          std::string contextName, std::string ns);

// Found by argument-dependent lookup, so it has to stay in the namespace of ListRowsResult. Each
// alias has its own overload, and a new row type needs one as well.
void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const ListDeploymentsResult& r);
void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const ListReplicaSetsResult& r);
void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const ListStatefulSetsResult& r);
void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const ListDaemonSetsResult& r);

}  // namespace lumavane::cluster::workloads
