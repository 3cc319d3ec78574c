#pragma once
// Network policies: the summary list, with one plain-language line per
// ingress or egress rule, and the YAML view. The text functions are pure.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include "calls/call_context.hpp"
#include "cluster/manager.hpp"
#include "cluster/networking/services.hpp"
#include "cluster/rows/object_yaml.hpp"
#include "cluster/rows/row_fields.hpp"
#include "errors/result.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::networking {

struct NetworkPolicyYamlParams {
  std::string contextName;
  std::string ns;
  std::string networkPolicyName;

  template <class V>
  static void members(V& v, NetworkPolicyYamlParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
    v("networkPolicyName", p.networkPolicyName);
  }
  template <class C>
  static void checks(C& c, const NetworkPolicyYamlParams& p) {
    c.bounded("contextName", p.contextName);
    c.object_namespace("namespace", p.ns);
    c.name("networkPolicyName", p.networkPolicyName);
  }
};

struct NetworkPolicyRuleDetail {
  std::string direction;
  std::vector<std::string> peers;
  std::vector<std::string> ports;
  std::string description;

  template <class V>
  static void members(V& v, NetworkPolicyRuleDetail& d) {
    v("direction", d.direction);
    v("peers", d.peers);
    v("ports", d.ports);
    v("description", d.description);
  }
};

struct NetworkPolicySummary {
  rows::ObjectMeta meta;
  std::string status;
  std::string podSelector;
  std::vector<std::string> policyTypes;
  std::int64_t ingressRules = 0;
  std::int64_t egressRules = 0;
  std::vector<std::string> ingress;
  std::vector<std::string> egress;
  std::vector<NetworkPolicyRuleDetail> ingressDetails;
  std::vector<NetworkPolicyRuleDetail> egressDetails;

  template <class V>
  static void members(V& v, NetworkPolicySummary& s) {
    v("name", s.meta.name);
    v("namespace", s.meta.ns);
    v("status", s.status);
    v("podSelector", s.podSelector);
    v("policyTypes", s.policyTypes);
    v("ingressRules", s.ingressRules);
    v("egressRules", s.egressRules);
    v("ingress", s.ingress);
    v("egress", s.egress);
    v("ingressDetails", s.ingressDetails);
    v("egressDetails", s.egressDetails);
    rows::trailing_meta_members(v, s.meta);
  }
};

using ListNetworkPoliciesResult = NetworkingListResult;

// A label selector (null for none) as the policy texts show it: "all pods"
// for none or an empty one, else the selector's usual text form
// ("app=web,tier in (a,b)"), or "<error>" when it is not a valid selector.
std::string formatNetworkPolicySelector(const bj::value* selector);
// One from/to entry: its pod, namespace and ipBlock parts.
std::string formatNetworkPolicyPeer(const bj::value& peer);
// "80/TCP", "8000-9000/UDP", "http/TCP", "all ports/UDP".
std::string formatNetworkPolicyPort(std::optional<std::string> protocol, const bj::value* port,
                                    std::optional<std::int32_t> endPort);
// A rule's ports and from (resp. to) lists; null for lists the rule leaves out.
NetworkPolicyRuleDetail networkPolicyIngressRuleDetail(const bj::value* ports, const bj::value* from);
NetworkPolicyRuleDetail networkPolicyEgressRuleDetail(const bj::value* ports, const bj::value* to);
NetworkPolicySummary convertNetworkPolicyToSummary(const bj::value& policy, kube::TimePoint now);

boost::asio::awaitable<Result<ListNetworkPoliciesResult>> async_ListNetworkPolicies(Manager& manager, CallContext ctx,
                                                                                    NetworkingListParams params);
boost::asio::awaitable<Result<PodYamlResult>> async_GetNetworkPolicyYaml(Manager& manager, CallContext ctx,
                                                                         NetworkPolicyYamlParams params);

}  // namespace lumavane::cluster::networking
