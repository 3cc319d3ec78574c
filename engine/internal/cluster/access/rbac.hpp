#pragma once
// RBAC objects: one snapshot of the four kinds (the RBAC source of the
// permissions module as well as of "rbac.list") and one object's YAML view.

#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "calls/call_context.hpp"
#include "cluster/access/rbac_rows.hpp"
#include "cluster/manager.hpp"
#include "cluster/rows/object_yaml.hpp"
#include "errors/result.hpp"

namespace lumavane::cluster::access {

using rows::PodYamlResult;

// One kind whose list failed; its rows are missing from the snapshot.
struct RBACListFailure {
  std::string kind;  // "Role", "ClusterRole", "RoleBinding" or "ClusterRoleBinding"
  Error error;
};

// The rows that could be read, sorted by kind, namespace and name, and the
// kinds that could not: a snapshot with failures is partial, never complete.
// Written as {"items": [...], "totalCount": n}, with "failures":
// [{"kind", "error"}] added only when a list failed.
struct ListRBACResourcesResult {
  std::vector<RBACResourceSummary> items;
  std::vector<RBACListFailure> failures;
};

inline constexpr std::size_t kRBACKinds = 4;

// Roles and role bindings of `ns` ("all" or "" for every namespace) and all
// cluster roles and cluster role bindings, listed at once under `ctx`. Fails
// only when the context has no client; a failed list is kept in `failures`.
boost::asio::awaitable<Result<ListRBACResourcesResult>> async_ListRBACResources(Manager& manager, CallContext ctx,
                                                                                std::string contextName,
                                                                                std::string ns);

// Only the Roles and RoleBindings of `ns`, listed at once under `ctx`, for
// a reader that may not list them cluster-wide. Fails only when the context
// has no client.
boost::asio::awaitable<Result<ListRBACResourcesResult>> async_ListNamespacedRBAC(Manager& manager, CallContext ctx,
                                                                                 std::string contextName,
                                                                                 std::string ns);

// The error of a snapshot in which no list could be read: every kind's
// error text in list order. None when at least one list was read.
std::optional<Error> everyRBACListFailed(const ListRBACResourcesResult& r);

// `kind` is compared exactly ("role" is refused); the namespace is ignored
// for the cluster kinds.
boost::asio::awaitable<Result<PodYamlResult>> async_GetRBACResourceYaml(Manager& manager, CallContext ctx,
                                                                        std::string contextName, std::string kind,
                                                                        std::string ns, std::string name);

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const ListRBACResourcesResult& r);

}  // namespace lumavane::cluster::access
