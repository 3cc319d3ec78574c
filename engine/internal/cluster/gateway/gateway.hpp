/*
 * Defines the parameters and results of the Gateway API calls and declares the coroutines that
 * serve them. Each struct describes itself to templates: `members` pairs its fields with their
 * wire names, and a parameter struct's `checks` states the rules its values must meet. The
 * coroutines still handle what the checks let through, such as an unknown kind or the names that
 * stand for no namespace.
 */
#pragma once
// Gateway API objects over the cluster manager: the list of all four kinds,
// create-or-replace from YAML text, delete and the YAML view. Each call walks
// the kind's versions in the table's order.

#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include "calls/call_context.hpp"
#include "cluster/gateway/gateway_rows.hpp"
#include "cluster/manager.hpp"
#include "cluster/rows/object_yaml.hpp"
#include "errors/result.hpp"
#include "kube/rest/client.hpp"

namespace lumavane::cluster::gateway {

using rows::PodYamlResult;

struct ListGatewayResourcesParams {
  std::string contextName;
  // On the wire this is "namespace", a C++ keyword that cannot name a field. When it names one
  // namespace, GatewayClasses are left out of the list.
  std::string ns;

  template <class V>
  static void members(V& v, ListGatewayResourcesParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
  }
  template <class C>
  static void checks(C& c, const ListGatewayResourcesParams& p) {
    c.bounded("contextName", p.contextName);
    c.list_namespace("namespace", p.ns);
  }
};

struct ApplyGatewayResourceParams {
  std::string contextName;
  // Overrides the namespace written in the manifest; when it names none, the manifest's own is
  // used, then "default".
  std::string ns;
  std::string yaml;

  template <class V>
  static void members(V& v, ApplyGatewayResourceParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
    v("yaml", p.yaml);
  }
  template <class C>
  static void checks(C& c, const ApplyGatewayResourceParams& p) {
    c.bounded("contextName", p.contextName);
    // Checked in trimmed form because the apply trims it too. The two extra names are accepted
    // here since the apply reads both as no namespace; "Cluster Scope" could not pass as a real
    // one.
    c.optional_namespace("namespace", c.trimmed(p.ns), {"all", "Cluster Scope"});
    // Refuses only a text of no characters. YAML that parses to nothing passes and is refused
    // later for its missing kind.
    c.present("yaml", !p.yaml.empty());
  }
};

// Also the params of the YAML view.
struct DeleteGatewayResourceParams {
  std::string contextName;
  std::string ns;
  // The kind as a manifest spells it, such as "Gateway", not the plural resource name.
  std::string kind;
  std::string name;

  template <class V>
  static void members(V& v, DeleteGatewayResourceParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
    v("kind", p.kind);
    v("name", p.name);
  }
  template <class C>
  static void checks(C& c, const DeleteGatewayResourceParams& p) {
    c.bounded("contextName", p.contextName);
    c.optional_namespace("namespace", c.trimmed(p.ns), {"all", "Cluster Scope"});
    // Only presence is checked; a kind outside the table is refused by the call itself, with a
    // message that quotes it.
    c.required("kind", p.kind);
    c.name("name", p.name);
  }
};

struct ListGatewayResourcesResult {
  std::vector<GatewayResourceSummary> items;
  // The number of rows in `items`, set after the kinds are merged.
  std::int64_t totalCount = 0;
  // Tells an installed API without objects from a missing one. It turns true as soon as one kind
  // can be listed or its list is forbidden.
  bool available = false;

  template <class V>
  static void members(V& v, ListGatewayResourcesResult& r) {
    v("items", r.items);
    v("totalCount", r.totalCount);
    v("available", r.available);
  }
};

// {"success": true}
struct DeleteGatewayResourceResult {
  // Stays true: a delete that fails is returned as an Error, not as a result with false.
  bool success = true;

  template <class V>
  static void members(V& v, DeleteGatewayResourceResult& r) {
    v("success", r.success);
  }
};

// The first version's list that answers; a forbidden answer ends the walk,
// and when every version fails the last error is returned.
boost::asio::awaitable<Result<std::vector<GatewayResourceSummary>>> listGatewayResourceKind(CallContext ctx,
                                                                                            kube::Client& client,
                                                                                            std::string ns,
                                                                                            const GatewayKind& kind);

// Parameters are taken by value because a coroutine keeps its own copy across suspensions. The
// manager is a reference and has to outlive the call.
boost::asio::awaitable<Result<ListGatewayResourcesResult>> async_ListGatewayResources(
    Manager& manager, CallContext ctx, ListGatewayResourcesParams params);
// Replaces the whole object when it exists, so fields left out of the YAML are not kept from the
// stored one.
boost::asio::awaitable<Result<GatewayResourceSummary>> async_ApplyGatewayResourceYaml(
    Manager& manager, CallContext ctx, ApplyGatewayResourceParams params);
// Succeeds as well when the object is already gone from a version the server serves.
boost::asio::awaitable<Result<DeleteGatewayResourceResult>> async_DeleteGatewayResource(
    Manager& manager, CallContext ctx, DeleteGatewayResourceParams params);
boost::asio::awaitable<Result<PodYamlResult>> async_GetGatewayResourceYaml(Manager& manager, CallContext ctx,
                                                                           DeleteGatewayResourceParams params);

}  // namespace lumavane::cluster::gateway
