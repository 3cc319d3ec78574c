#include "cluster/access/rbac.hpp"

#include <array>
#include <chrono>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "cluster/rows/list_items.hpp"
#include "cluster/rows/list_result.hpp"
#include "errors/quoted.hpp"
#include "kube/protobuf/rbac.pb.h"
#include "kube/rest/api_status.hpp"
#include "kube/rest/resource_path.hpp"

namespace lumavane::cluster::access {

namespace asio = boost::asio;
using kube::ResourcePath;

namespace {

using Convert = RBACResourceSummary (*)(const bj::value&, kube::TimePoint);

template <class Message>
const google::protobuf::MessageLite& message_of() {
  return Message::default_instance();
}

struct RBACKind {
  std::string_view kind;
  const char* resource;
  const char* what;  // in list failures
  bool namespaced;
  Convert convert;
  // What its protobuf items are read into.
  const google::protobuf::MessageLite& (*message)();
};

// In the order the lists start and their failures are reported.
constexpr std::array<RBACKind, kRBACKinds> kKinds = {{
    {kRole, "roles", "roles", true, convertRole, message_of<kube::pb::Role>},
    {kClusterRole, "clusterroles", "cluster roles", false, convertClusterRole, message_of<kube::pb::ClusterRole>},
    {kRoleBinding, "rolebindings", "role bindings", true, convertRoleBinding, message_of<kube::pb::RoleBinding>},
    {kClusterRoleBinding, "clusterrolebindings", "cluster role bindings", false, convertClusterRoleBinding,
     message_of<kube::pb::ClusterRoleBinding>},
}};

ResourcePath rbac_path(const RBACKind& k) { return ResourcePath::of("rbac.authorization.k8s.io", "v1", k.resource); }

// What one list task leaves for the caller, which reads it only after every
// task has ended.
struct KindList {
  std::vector<RBACResourceSummary> rows;
  std::optional<Error> error;
};

asio::awaitable<void> async_list_kind(kube::Client& client, CallContext ctx, const RBACKind& kind, std::string ns,
                                      kube::TimePoint now, KindList& out) {
  auto path = rbac_path(kind);
  if (kind.namespaced) path = path.in(std::move(ns));
  auto listed =
      co_await rows::async_list_built_in(client, std::move(ctx), std::move(path), kind.message(),
                                         [&](const bj::value& obj) { out.rows.push_back(kind.convert(obj, now)); });
  if (!listed) {
    out.rows.clear();
    out.error = Error::wrap(std::move(listed).error(), std::string("failed to list ") + kind.what);
  }
}

// One kind's outcome into the snapshot: its rows, or its failure.
void gather(const RBACKind& kind, KindList& list, ListRBACResourcesResult& into) {
  if (list.error) {
    into.failures.push_back({std::string(kind.kind), std::move(*list.error)});
    return;
  }
  into.items.insert(into.items.end(), std::make_move_iterator(list.rows.begin()),
                    std::make_move_iterator(list.rows.end()));
}

}  // namespace

asio::awaitable<Result<ListRBACResourcesResult>> async_ListRBACResources(Manager& manager, CallContext ctx,
                                                                         std::string contextName, std::string ns) {
  auto client = manager.GetClientForContext(contextName);
  if (!client) co_return std::move(client).error();
  ns = rows::list_namespace(std::move(ns));
  const auto now = std::chrono::system_clock::now();
  auto& c = *client->client;
  std::array<KindList, kRBACKinds> lists;
  {
    using namespace asio::experimental::awaitable_operators;
    // All four under the one call context; each keeps its own outcome, so
    // none ends the others.
    co_await (async_list_kind(c, ctx, kKinds[0], ns, now, lists[0]) &&
              async_list_kind(c, ctx, kKinds[1], ns, now, lists[1]) &&
              async_list_kind(c, ctx, kKinds[2], ns, now, lists[2]) &&
              async_list_kind(c, ctx, kKinds[3], ns, now, lists[3]));
  }
  ListRBACResourcesResult result;
  for (std::size_t i = 0; i < kRBACKinds; ++i) gather(kKinds[i], lists[i], result);
  sortRBACResources(result.items);
  co_return result;
}

asio::awaitable<Result<ListRBACResourcesResult>> async_ListNamespacedRBAC(Manager& manager, CallContext ctx,
                                                                          std::string contextName, std::string ns) {
  auto client = manager.GetClientForContext(contextName);
  if (!client) co_return std::move(client).error();
  const auto now = std::chrono::system_clock::now();
  auto& c = *client->client;
  constexpr std::array<std::size_t, 2> kinds = {0, 2};  // Role, RoleBinding
  std::array<KindList, kinds.size()> lists;
  {
    using namespace asio::experimental::awaitable_operators;
    co_await (async_list_kind(c, ctx, kKinds[kinds[0]], ns, now, lists[0]) &&
              async_list_kind(c, ctx, kKinds[kinds[1]], ns, now, lists[1]));
  }
  ListRBACResourcesResult result;
  for (std::size_t i = 0; i < kinds.size(); ++i) gather(kKinds[kinds[i]], lists[i], result);
  sortRBACResources(result.items);
  co_return result;
}

std::optional<Error> everyRBACListFailed(const ListRBACResourcesResult& r) {
  if (r.failures.size() < kRBACKinds) return std::nullopt;
  std::string text;
  for (const auto& f : r.failures) {
    if (!text.empty()) text += "; ";
    text += f.error.text();
  }
  // Every list refused with the same status (all forbidden, say) is that
  // refusal, not a failure of the connection.
  const auto* first = kube::api_status_of(r.failures.front().error);
  for (const auto& f : r.failures) {
    const auto* status = kube::api_status_of(f.error);
    if (!first || !status || status->code != first->code) return Error(std::move(text));
  }
  return Error::with_detail(*first, std::move(text));
}

asio::awaitable<Result<PodYamlResult>> async_GetRBACResourceYaml(Manager& manager, CallContext ctx,
                                                                 std::string contextName, std::string kind,
                                                                 std::string ns, std::string name) {
  auto client = manager.GetClientForContext(contextName);
  if (!client) co_return std::move(client).error();
  const RBACKind* found = nullptr;
  for (const auto& k : kKinds) {
    if (k.kind == kind) found = &k;
  }
  if (!found) co_return Error("unsupported RBAC kind " + lumavane::quoted(kind));
  auto path = rbac_path(*found).named(name);
  if (found->namespaced) path = path.in(std::move(ns));
  auto obj = co_await client->client->async_get(ctx, std::move(path));
  if (!obj) co_return Error::wrap(std::move(obj).error(), "failed to get " + kind + " " + name);
  co_return PodYamlResult{rows::objectYaml(std::move(*obj), kind, "rbac.authorization.k8s.io/v1")};
}

void tag_invoke(bj::value_from_tag, bj::value& out, const ListRBACResourcesResult& r) {
  out = rows::list_value(r.items);
  if (r.failures.empty()) return;
  bj::array failures;
  for (const auto& f : r.failures) failures.push_back(bj::object{{"kind", f.kind}, {"error", f.error.text()}});
  out.as_object()["failures"] = std::move(failures);
}

}  // namespace lumavane::cluster::access
