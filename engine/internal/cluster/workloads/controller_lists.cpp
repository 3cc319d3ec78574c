/*
 * Builds the list of one controller kind as sorted summary rows. The four public entry points
 * differ only in row type, kind constant, protobuf message and converter, and hand these to one
 * shared coroutine template. That coroutine finds the context's client, sends the list request,
 * converts each object as the listing hands it over, then sorts. A client or request error ends
 * the call with no partial rows.
 */
#include "cluster/workloads/controller_lists.hpp"

#include <chrono>

#include "cluster/rows/list_items.hpp"
#include "cluster/rows/list_result.hpp"
#include "cluster/workloads/row_fields.hpp"
#include "cluster/workloads/workload_kinds.hpp"
#include "kube/protobuf/apps.pb.h"

namespace lumavane::cluster::workloads {

namespace asio = boost::asio;

namespace {

// The strings are taken by value so that they live in the coroutine frame across suspensions,
// while `manager`, `kind` and `message` stay references and must outlive the awaitable. The
// callers pass a kind constant and a protobuf default instance, which last as long as the program;
// a temporary would be gone by the time the awaitable runs.
template <class Row, class Convert>
asio::awaitable<Result<ListRowsResult<Row>>> async_list_rows(Manager& manager, CallContext ctx, std::string contextName,
                                                             std::string ns, const WorkloadKind& kind,
                                                             const google::protobuf::MessageLite& message,
                                                             Convert convert) {
  auto client = manager.GetClientForContext(contextName);
  if (!client) co_return std::move(client).error();
  ListRowsResult<Row> result;
  // Taken once before the request, so every row is converted against the same instant.
  const auto now = std::chrono::system_clock::now();
  // The callback holds `result` and `now` by reference; both sit in this coroutine's frame, which
  // stays alive until the awaited listing has ended.
  auto listed =
      co_await rows::async_list_built_in(*client->client, ctx, kind.path().in(list_namespace(std::move(ns))), message,
                                         [&](const bj::value& obj) { result.items.push_back(convert(obj, now)); });
  if (!listed) co_return Error::wrap(std::move(listed).error(), "failed to list " + std::string(kind.resource));
  sort_by_namespace_and_name(result.items);
  co_return result;
}

}  // namespace

// Not a coroutine itself: it returns the shared coroutine's awaitable directly, and the arguments
// are moved because nothing here reads them afterwards.
asio::awaitable<Result<ListDeploymentsResult>> async_ListDeployments(Manager& manager, CallContext ctx,
                                                                     std::string contextName, std::string ns) {
  return async_list_rows<DeploymentSummary>(manager, std::move(ctx), std::move(contextName), std::move(ns),
                                            kDeploymentKind, kube::pb::Deployment::default_instance(),
                                            convertDeploymentToSummary);
}

asio::awaitable<Result<ListReplicaSetsResult>> async_ListReplicaSets(Manager& manager, CallContext ctx,
                                                                     std::string contextName, std::string ns) {
  return async_list_rows<ReplicaSetSummary>(manager, std::move(ctx), std::move(contextName), std::move(ns),
                                            kReplicaSetKind, kube::pb::ReplicaSet::default_instance(),
                                            convertReplicaSetToSummary);
}

asio::awaitable<Result<ListStatefulSetsResult>> async_ListStatefulSets(Manager& manager, CallContext ctx,
                                                                       std::string contextName, std::string ns) {
  return async_list_rows<StatefulSetSummary>(manager, std::move(ctx), std::move(contextName), std::move(ns),
                                             kStatefulSetKind, kube::pb::StatefulSet::default_instance(),
                                             convertStatefulSetToSummary);
}

asio::awaitable<Result<ListDaemonSetsResult>> async_ListDaemonSets(Manager& manager, CallContext ctx,
                                                                   std::string contextName, std::string ns) {
  return async_list_rows<DaemonSetSummary>(manager, std::move(ctx), std::move(contextName), std::move(ns),
                                           kDaemonSetKind, kube::pb::DaemonSet::default_instance(),
                                           convertDaemonSetToSummary);
}

void tag_invoke(bj::value_from_tag, bj::value& out, const ListDeploymentsResult& r) { out = list_value(r.items); }
void tag_invoke(bj::value_from_tag, bj::value& out, const ListReplicaSetsResult& r) { out = list_value(r.items); }
void tag_invoke(bj::value_from_tag, bj::value& out, const ListStatefulSetsResult& r) { out = list_value(r.items); }
void tag_invoke(bj::value_from_tag, bj::value& out, const ListDaemonSetsResult& r) { out = list_value(r.items); }

}  // namespace lumavane::cluster::workloads
