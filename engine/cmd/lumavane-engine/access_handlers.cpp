/*
 * Builds the table of read methods for service accounts and RBAC objects. Each entry pairs a
 * params record with a work function. builtin_method decodes and checks the record, replaces an
 * empty context with the current one and runs the work under the entry's own deadline. The work
 * functions therefore start with a resolved context and mostly just unpack the record into a
 * cluster::access call. Nothing is registered here: access_methods returns the names with their
 * handlers, which refer to the manager and must not outlive it.
 */
#include <chrono>
#include <string>

#include "builtin_method.hpp"
#include "cluster/access/rbac.hpp"
#include "cluster/access/service_accounts.hpp"
#include "config_access_handlers.hpp"

namespace lumavane::engine {

namespace asio = boost::asio;
namespace ac = cluster::access;
using namespace std::chrono_literals;

namespace {

struct AccountParams {
  std::string contextName;
  std::string ns;
  std::string name;
  template <class V>
  static void members(V& v, AccountParams& p) {
    v("contextName", p.contextName);
    // `namespace` is a C++ keyword, hence the field `ns` under a different wire name.
    v("namespace", p.ns);
    v("name", p.name);
  }
  template <class C>
  static void checks(C& c, const AccountParams& p) {
    c.bounded("contextName", p.contextName);
    c.object_namespace("namespace", p.ns);
    c.name("name", p.name);
  }
};

struct RBACObjectParams {
  std::string contextName;
  std::string ns;
  std::string kind;
  std::string name;
  template <class V>
  static void members(V& v, RBACObjectParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
    v("kind", p.kind);
    v("name", p.name);
  }
  template <class C>
  static void checks(C& c, const RBACObjectParams& p) {
    c.bounded("contextName", p.contextName);
    // ClusterRoles and ClusterRoleBindings belong to no namespace, so one is not demanded here.
    c.optional_namespace("namespace", p.ns);
    c.required("kind", p.kind);
    // RBAC names may hold characters that other object names may not, such as the colon in
    // "system:node", so the name is checked as a path segment.
    c.name("name", p.name, c.path_segment);
  }
};

asio::awaitable<Result<ac::ListServiceAccountsResult>> list_service_accounts(cluster::Manager& manager, CallContext ctx,
                                                                             NamespaceListParams p) {
  // Not a coroutine: it passes on the callee's awaitable, which first runs after p is gone. The
  // callee must therefore take its arguments by value.
  return ac::async_ListServiceAccounts(manager, std::move(ctx), std::move(p.contextName), std::move(p.ns));
}

asio::awaitable<Result<ac::PodYamlResult>> service_account_yaml(cluster::Manager& manager, CallContext ctx,
                                                                AccountParams p) {
  return ac::async_GetServiceAccountYaml(manager, std::move(ctx), std::move(p.contextName), std::move(p.ns),
                                         std::move(p.name));
}

// What could be read is answered, with the kinds that could not; only a
// snapshot with no list read at all is a failure.
asio::awaitable<Result<ac::ListRBACResourcesResult>> list_rbac(cluster::Manager& manager, CallContext ctx,
                                                               NamespaceListParams p) {
  // Awaited here, unlike in the pass-through functions, because the result is inspected before it
  // goes back.
  auto r = co_await ac::async_ListRBACResources(manager, std::move(ctx), std::move(p.contextName), std::move(p.ns));
  if (!r) co_return r;
  if (auto failed = ac::everyRBACListFailed(*r)) co_return std::move(*failed);
  co_return r;
}

asio::awaitable<Result<ac::PodYamlResult>> rbac_yaml(cluster::Manager& manager, CallContext ctx, RBACObjectParams p) {
  // The kind goes before the namespace, the reverse of the record's order. All are strings, so a
  // swap would still compile.
  return ac::async_GetRBACResourceYaml(manager, std::move(ctx), std::move(p.contextName), std::move(p.kind),
                                       std::move(p.ns), std::move(p.name));
}

}  // namespace

NamedHandlers access_methods(cluster::Manager& manager) {
  // Only the fallback code: a 403 from the API server still goes out as K8S_FORBIDDEN, through
  // failure_code.
  const std::string connection_failed(ipc::codes::connection_failed);
  NamedHandlers h;
  // The lists decode leniently, the YAML look-ups strictly. The failure text is kept as a
  // string_view inside the handler, so it has to be a literal or something that lives as long.
  h.emplace_back("serviceaccounts.list",
                 builtin_method(manager, {Decode::lenient, 10s, connection_failed, "Failed to list ServiceAccounts"},
                                list_service_accounts));
  h.emplace_back(
      "serviceaccounts.yaml",
      builtin_method(manager, {Decode::strict, 5s, ipc::codes::internal_error, "Failed to get ServiceAccount YAML"},
                     service_account_yaml));
  h.emplace_back(
      "rbac.list",
      builtin_method(manager, {Decode::lenient, 15s, connection_failed, "Failed to list RBAC resources"}, list_rbac));
  h.emplace_back(
      "rbac.yaml",
      builtin_method(manager, {Decode::strict, 10s, ipc::codes::internal_error, "Failed to get RBAC YAML"}, rbac_yaml));
  return h;
}

}  // namespace lumavane::engine
