#pragma once
// networking.k8s.io/v1 Ingresses over the cluster manager: the list with the
// certificate check of every TLS entry, create-or-replace from YAML text,
// delete, and the YAML view. The Secret reads of one call go through a cache
// of that call only, so Ingresses naming the same Secret cost one read.

#include <map>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "calls/call_context.hpp"
#include "cluster/ingresses/ingress_rows.hpp"
#include "cluster/manager.hpp"
#include "cluster/rows/object_yaml.hpp"
#include "errors/result.hpp"
#include "kube/rest/client.hpp"

namespace lumavane::cluster::ingresses {

using rows::PodYamlResult;

struct ListIngressesParams {
  std::string contextName;
  std::string ns;
  template <class V>
  static void members(V& v, ListIngressesParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
  }
  template <class C>
  static void checks(C& c, const ListIngressesParams& p) {
    c.bounded("contextName", p.contextName);
    c.list_namespace("namespace", p.ns);
  }
};

struct ApplyIngressParams {
  std::string contextName;
  std::string ns;
  std::string yaml;
  template <class V>
  static void members(V& v, ApplyIngressParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
    v("yaml", p.yaml);
  }
  template <class C>
  static void checks(C& c, const ApplyIngressParams& p) {
    c.bounded("contextName", p.contextName);
    c.optional_namespace("namespace", c.trimmed(p.ns), {"all", "Cluster Scope"});
    c.present("yaml", !p.yaml.empty());
  }
};

struct DeleteIngressParams {
  std::string contextName;
  std::string ns;
  std::string name;
  template <class V>
  static void members(V& v, DeleteIngressParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
    v("name", p.name);
  }
  template <class C>
  static void checks(C& c, const DeleteIngressParams& p) {
    c.bounded("contextName", p.contextName);
    c.optional_namespace("namespace", c.trimmed(p.ns), {"all", "Cluster Scope"});
    c.name("name", p.name);
  }
};

struct IngressYamlParams {
  std::string contextName;
  std::string ns;
  std::string ingressName;
  template <class V>
  static void members(V& v, IngressYamlParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
    v("ingressName", p.ingressName);
  }
  template <class C>
  static void checks(C& c, const IngressYamlParams& p) {
    c.bounded("contextName", p.contextName);
    c.object_namespace("namespace", p.ns);
    c.name("ingressName", p.ingressName);
  }
};

// Written as {"items": [...], "totalCount": n}, items never null.
struct ListIngressesResult {
  std::vector<IngressSummary> items;
};
void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const ListIngressesResult& r);

// {"success": true}
struct DeleteIngressResult {
  bool success = true;
  template <class V>
  static void members(V& v, DeleteIngressResult& r) {
    v("success", r.success);
  }
};

// Inspections by "<namespace>/<secretName>", for one call only.
using TlsCache = std::map<std::string, TlsInspection>;

// Never fails: a Secret that cannot be read is a status with its reason.
boost::asio::awaitable<TlsInspection> inspectIngressTLSSecret(CallContext ctx, kube::Client& client, std::string ns,
                                                              std::string secretName);
// Fills the TLS rows of `row`, reading each Secret the cache does not hold.
boost::asio::awaitable<void> enrichIngressTLS(CallContext ctx, kube::Client& client, IngressSummary& row,
                                              TlsCache& cache);

boost::asio::awaitable<Result<ListIngressesResult>> async_ListIngresses(Manager& manager, CallContext ctx,
                                                                        ListIngressesParams params);
boost::asio::awaitable<Result<IngressSummary>> async_ApplyIngressYaml(Manager& manager, CallContext ctx,
                                                                      ApplyIngressParams params);
boost::asio::awaitable<Result<DeleteIngressResult>> async_DeleteIngress(Manager& manager, CallContext ctx,
                                                                        DeleteIngressParams params);
boost::asio::awaitable<Result<PodYamlResult>> async_GetIngressYaml(Manager& manager, CallContext ctx,
                                                                   IngressYamlParams params);

}  // namespace lumavane::cluster::ingresses
