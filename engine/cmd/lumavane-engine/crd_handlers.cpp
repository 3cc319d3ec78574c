/*
 * Gives the custom resource methods their params types and binds them to the cluster functions. A
 * request passes through builtin_method, which decodes it into a params struct, and then through a
 * small adapter that spreads the fields over the function's arguments. Each struct states its wire
 * names in members() and its limits in checks().
 */
#include <chrono>
#include <string>

#include "builtin_method.hpp"
#include "cluster/crds/crds.hpp"
#include "config_access_handlers.hpp"

namespace lumavane::engine {

namespace asio = boost::asio;
namespace crds = cluster::crds;
using namespace std::chrono_literals;

namespace {

// The context name may be left empty, so it is only bounded and not held to the rules of a name.
struct ListCRDsParams {
  std::string contextName;
  template <class V>
  static void members(V& v, ListCRDsParams& p) {
    v("contextName", p.contextName);
  }
  template <class C>
  static void checks(C& c, const ListCRDsParams& p) {
    c.bounded("contextName", p.contextName);
  }
};

struct CRDYamlParams {
  std::string contextName;
  std::string name;
  // Pairs each wire name with the field it fills; a field not listed here would not be read from
  // the request.
  template <class V>
  static void members(V& v, CRDYamlParams& p) {
    v("contextName", p.contextName);
    v("name", p.name);
  }
  template <class C>
  static void checks(C& c, const CRDYamlParams& p) {
    c.bounded("contextName", p.contextName);
    c.name("name", p.name);
  }
};

struct InstancesParams {
  std::string contextName;
  std::string group;
  std::string version;
  std::string resource;
  // "namespace" is a C++ keyword, so the field is called differently from its wire name.
  std::string ns;
  template <class V>
  static void members(V& v, InstancesParams& p) {
    v("contextName", p.contextName);
    v("group", p.group);
    v("version", p.version);
    v("resource", p.resource);
    v("namespace", p.ns);
  }
  // The version and the resource are held to a DNS-1123 label, such as "v1" or "widgets". The
  // group is not, because API groups usually contain dots, as in "apiextensions.k8s.io", and a
  // label allows none.
  template <class C>
  static void checks(C& c, const InstancesParams& p) {
    c.bounded("contextName", p.contextName);
    c.name("group", p.group);
    c.name("version", p.version, c.dns1123_label);
    c.name("resource", p.resource, c.dns1123_label);
    c.list_namespace("namespace", p.ns);
  }
};

// Not a coroutine itself: it passes on the awaitable of the function it calls. The params struct
// is gone once this returns, possibly before that awaitable runs, so its strings are moved into
// the call.
asio::awaitable<Result<crds::ListCRDsResult>> list(cluster::Manager& manager, CallContext ctx, ListCRDsParams p) {
  return crds::async_ListCRDs(manager, std::move(ctx), std::move(p.contextName));
}

// The reply has the type shared by the YAML methods, not one of its own.
asio::awaitable<Result<cluster::rows::PodYamlResult>> yaml(cluster::Manager& manager, CallContext ctx,
                                                           CRDYamlParams p) {
  return crds::async_GetCRDYaml(manager, std::move(ctx), std::move(p.contextName), std::move(p.name));
}

// The strings are told apart by position alone, and swapping two of them would still compile; keep
// them in the order context, group, version, resource, namespace.
asio::awaitable<Result<crds::ListCustomResourcesResult>> instances(cluster::Manager& manager, CallContext ctx,
                                                                   InstancesParams p) {
  return crds::async_ListCustomResourceInstances(manager, std::move(ctx), std::move(p.contextName), std::move(p.group),
                                                 std::move(p.version), std::move(p.resource), std::move(p.ns));
}

}  // namespace

NamedHandlers crd_methods(cluster::Manager& manager) {
  const auto connection_failed = std::string(ipc::codes::connection_failed);
  NamedHandlers handlers;
  // Lenient like the other plain lists: params such as "[]" count as no context name given.
  handlers.emplace_back(
      "crds.list",
      builtin_method<ListCRDsParams, crds::ListCRDsResult>(
          manager, MethodRules{Decode::lenient, 15s, connection_failed, "Failed to list CustomResourceDefinitions"},
          list));
  // A failure here carries the internal error code, unlike the two lists, which report a failed
  // connection.
  handlers.emplace_back(
      "crds.yaml",
      builtin_method<CRDYamlParams, cluster::rows::PodYamlResult>(
          manager, MethodRules{Decode::strict, 10s, ipc::codes::internal_error, "Failed to get CRD YAML"}, yaml));
  // Strict although it is a list, since without a group, version and resource there is nothing to
  // ask the server for.
  handlers.emplace_back(
      "crds.instances",
      builtin_method<InstancesParams, crds::ListCustomResourcesResult>(
          manager, MethodRules{Decode::strict, 15s, connection_failed, "Failed to list custom resources"}, instances));
  return handlers;
}

}  // namespace lumavane::engine
