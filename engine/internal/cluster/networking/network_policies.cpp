/*
 * Turns NetworkPolicy objects into list rows with readable rule texts, and fetches a single policy
 * as YAML. The list call hands each object to convertNetworkPolicyToSummary, which renders the pod
 * selector and then each rule; both directions go through rule_detail, which builds its sentence
 * from the peer and port formatters. The formatters return text and no error, with fallback
 * wording for parts a policy leaves out. Both async calls look up the context's client first and
 * return its error unchanged, while a failed request is wrapped with what was being done.
 */
#include "cluster/networking/network_policies.hpp"

#include <algorithm>
#include <chrono>

#include "cluster/networking/label_selector.hpp"
#include "cluster/rows/list_items.hpp"
#include "cluster/summary/fields.hpp"
#include "json/write.hpp"
#include "kube/protobuf/networking.pb.h"

namespace lumavane::cluster::networking {

namespace asio = boost::asio;

namespace {

// One rendered requirement. The key is kept beside the text because sorting goes by key: by text,
// "!env" would come before "app=web", since '!' is lower than any letter.
struct Requirement {
  std::string key;
  std::string text;
};

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// The selector's text as the API client prints it: requirements in key
// order, joined by ","; nullopt when the selector is not a valid one.
std::optional<std::string> selector_text(const bj::value& selector) {
  std::vector<Requirement> requirements;
  if (const auto* labels = summary::object_at(selector, {"matchLabels"})) {
    for (const auto& kv : *labels) {
      const auto* value = kv.value().if_string();
      if (!value || !valid_label_key(kv.key()) || !valid_label_value(*value)) return std::nullopt;
      requirements.push_back({std::string(kv.key()), std::string(kv.key()) + "=" + std::string(*value)});
    }
  }
  if (const auto* expressions = summary::array_at(selector, {"matchExpressions"})) {
    for (const auto& e : *expressions) {
      auto key = summary::string_at(e, {"key"});
      auto op = summary::string_at(e, {"operator"});
      std::vector<std::string> values;
      if (const auto* vs = summary::array_at(e, {"values"})) {
        for (const auto& v : *vs) {
          const auto* s = v.if_string();
          if (!s || !valid_label_value(*s)) return std::nullopt;
          values.emplace_back(*s);
        }
      }
      if (!valid_label_key(key)) return std::nullopt;
      // Sorted so that the order in the manifest does not show: ["prod","dev"] reads as "env in
      // (dev,prod)".
      std::sort(values.begin(), values.end());
      if (op == "In" || op == "NotIn") {
        if (values.empty()) return std::nullopt;
        requirements.push_back({key, key + (op == "In" ? " in (" : " notin (") + join(values, ",") + ")"});
      } else if (op == "Exists" || op == "DoesNotExist") {
        if (!values.empty()) return std::nullopt;
        // Exists prints the bare key and DoesNotExist puts "!" before it, so neither has room for
        // values, which is why they are refused above.
        requirements.push_back({key, (op == "Exists" ? "" : "!") + key});
      } else {
        return std::nullopt;
      }
    }
  }
  // Stable, so requirements on the same key keep the order they were added in: matchLabels first,
  // then matchExpressions as written.
  std::stable_sort(requirements.begin(), requirements.end(),
                   [](const Requirement& a, const Requirement& b) { return a.key < b.key; });
  std::vector<std::string> texts;
  texts.reserve(requirements.size());
  for (auto& r : requirements) texts.push_back(std::move(r.text));
  return join(texts, ",");
}

// A member that is missing, null or neither object nor array counts as having no entries.
bool has_entries(const bj::value& selector, std::string_view key) {
  if (const auto* o = summary::object_at(selector, {key})) return !o->empty();
  if (const auto* a = summary::array_at(selector, {key})) return !a->empty();
  return false;
}

// Folds an explicit JSON null into a null pointer, so callers treat it just like a missing member.
const bj::value* non_null(const bj::value* v) { return v && !v->is_null() ? v : nullptr; }

// Collects peers and ports as texts, then joins them into the description. A null, non-array or
// empty list means no restriction in that respect, so a rule {} given "From" and "all sources"
// reads "From all sources on all ports".
NetworkPolicyRuleDetail rule_detail(const bj::value* ports, const bj::value* peers, std::string_view no_peer,
                                    std::string_view verb, std::string direction) {
  NetworkPolicyRuleDetail d;
  d.direction = std::move(direction);
  if (const auto* list = ports ? ports->if_array() : nullptr) {
    for (const auto& p : *list) {
      // Left unset when the entry names no protocol; formatNetworkPolicyPort then fills in the
      // default.
      std::optional<std::string> protocol;
      if (const auto* s = summary::field(p, {"protocol"}); s && s->is_string()) protocol = std::string(s->as_string());
      std::optional<std::int32_t> end_port;
      if (auto e = summary::optional_int_at(p, {"endPort"})) end_port = static_cast<std::int32_t>(*e);
      d.ports.push_back(formatNetworkPolicyPort(protocol, non_null(summary::field(p, {"port"})), end_port));
    }
  }
  if (const auto* list = peers ? peers->if_array() : nullptr) {
    for (const auto& peer : *list) d.peers.push_back(formatNetworkPolicyPeer(peer));
  }
  // Both fallbacks go in before the description is joined, so the lists and the sentence agree.
  // This "all ports" has no protocol suffix, unlike a port entry without a port number, which
  // reads "all ports/TCP".
  if (d.peers.empty()) d.peers.emplace_back(no_peer);
  if (d.ports.empty()) d.ports.emplace_back("all ports");
  d.description = std::string(verb) + " " + join(d.peers, " | ") + " on " + join(d.ports, ", ");
  return d;
}

}  // namespace

std::string formatNetworkPolicySelector(const bj::value* selector) {
  if (!selector || !selector->is_object()) return "all pods";
  if (!has_entries(*selector, "matchLabels") && !has_entries(*selector, "matchExpressions")) return "all pods";
  // Reached only when at least one of the two members has entries; an invalid entry in either
  // replaces the whole text with "<error>".
  auto text = selector_text(*selector).value_or("<error>");
  if (text.empty()) return "all pods";
  if (text == "<none>") return "no pods";
  return text;
}

// The pod and namespace parts of one peer must hold together and are joined with ", ", while
// rule_detail sets " | " between peers, of which any one may match.
std::string formatNetworkPolicyPeer(const bj::value& peer) {
  std::vector<std::string> parts;
  if (const auto* pods = non_null(summary::field(peer, {"podSelector"}))) {
    parts.push_back("pod: " + formatNetworkPolicySelector(pods));
  }
  if (const auto* namespaces = non_null(summary::field(peer, {"namespaceSelector"}))) {
    auto text = formatNetworkPolicySelector(namespaces);
    if (text == "no pods") text = "no namespaces";
    // Compares against the wording of formatNetworkPolicySelector, so a change of phrase there
    // must be made here too. An empty namespaceSelector thus reads "ns: all namespaces".
    if (text == "all pods") text = "all namespaces";
    parts.push_back("ns: " + text);
  }
  if (const auto* block = non_null(summary::field(peer, {"ipBlock"}))) {
    auto text = "ipBlock: " + summary::string_at(*block, {"cidr"});
    std::vector<std::string> except;
    if (const auto* list = summary::array_at(*block, {"except"})) {
      for (const auto& e : *list) {
        if (const auto* s = e.if_string()) except.emplace_back(*s);
      }
    }
    if (!except.empty()) text += " except " + join(except, ", ");
    parts.push_back(std::move(text));
  }
  if (parts.empty()) return "all sources";
  return join(parts, ", ");
}

std::string formatNetworkPolicyPort(std::optional<std::string> protocol, const bj::value* port,
                                    std::optional<std::int32_t> endPort) {
  std::string text;
  if (!port) {
    text = "all ports";
  } else {
    // A port is either a name or a number. Boost.JSON holds signed and unsigned integers as
    // different kinds, and as_int64 throws on an unsigned one, so each is tested for.
    if (const auto* name = port->if_string()) {
      text = std::string(*name);
    } else if (port->is_int64()) {
      text = std::to_string(port->as_int64());
    } else if (port->is_uint64()) {
      text = std::to_string(port->as_uint64());
    }
    // The range end is used only when there is a port to start from: port 8000 with endPort 9000
    // and UDP gives "8000-9000/UDP".
    if (endPort) text += "-" + std::to_string(*endPort);
  }
  // TCP is the API's default for a port entry that leaves the protocol out.
  return text + "/" + (protocol ? *protocol : std::string("TCP"));
}

NetworkPolicyRuleDetail networkPolicyIngressRuleDetail(const bj::value* ports, const bj::value* from) {
  return rule_detail(ports, from, "all sources", "From", "Ingress");
}

NetworkPolicyRuleDetail networkPolicyEgressRuleDetail(const bj::value* ports, const bj::value* to) {
  return rule_detail(ports, to, "all destinations", "To", "Egress");
}

NetworkPolicySummary convertNetworkPolicyToSummary(const bj::value& policy, kube::TimePoint now) {
  NetworkPolicySummary s;
  s.meta = rows::object_meta(policy, now, rows::UnsetCreation::empty);
  const auto* ingress = summary::array_at(policy, {"spec", "ingress"});
  const auto* egress = summary::array_at(policy, {"spec", "egress"});
  if (const auto* types = summary::array_at(policy, {"spec", "policyTypes"})) {
    for (const auto& t : *types) {
      if (const auto* text = t.if_string()) s.policyTypes.emplace_back(*text);
    }
  }
  // Kubernetes' own default for a policy that names no types.
  if (s.policyTypes.empty()) {
    s.policyTypes.emplace_back("Ingress");
    // Egress is added only when there is at least one egress rule; an empty egress list leaves the
    // policy as "Ingress" alone.
    if (egress && !egress->empty()) s.policyTypes.emplace_back("Egress");
  }
  s.status = join(s.policyTypes, " + ");
  s.podSelector = formatNetworkPolicySelector(non_null(summary::field(policy, {"spec", "podSelector"})));
  if (ingress) {
    for (const auto& rule : *ingress) {
      auto d = networkPolicyIngressRuleDetail(summary::field(rule, {"ports"}), summary::field(rule, {"from"}));
      // The description is copied before d is moved into the details list; in the other order it
      // would be read from a moved-from object.
      s.ingress.push_back(d.description);
      s.ingressDetails.push_back(std::move(d));
    }
    // Taken from the source array, so an empty rule {} counts too. The count stays 0 when the
    // policy has no ingress list.
    s.ingressRules = static_cast<std::int64_t>(ingress->size());
  }
  if (egress) {
    for (const auto& rule : *egress) {
      auto d = networkPolicyEgressRuleDetail(summary::field(rule, {"ports"}), summary::field(rule, {"to"}));
      s.egress.push_back(d.description);
      s.egressDetails.push_back(std::move(d));
    }
    s.egressRules = static_cast<std::int64_t>(egress->size());
  }
  return s;
}

asio::awaitable<Result<ListNetworkPoliciesResult>> async_ListNetworkPolicies(Manager& manager, CallContext ctx,
                                                                             NetworkingListParams params) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  // Read once before the request, so the ages of all rows are measured against the same instant.
  const auto now = std::chrono::system_clock::now();
  ListNetworkPoliciesResult result;
  auto path = kube::ResourcePath::of("networking.k8s.io", "v1", "networkpolicies")
                  .in(rows::list_namespace(std::move(params.ns)));
  // The callback turns each listed object into a row as it arrives. It refers to now and result,
  // which live in this coroutine's frame and so outlast the awaited call. If the list fails, rows
  // already added are dropped with result and only the error is returned.
  auto listed = co_await rows::async_list_built_in(
      *client->client, ctx, std::move(path), kube::pb::NetworkPolicy::default_instance(), [&](const bj::value& np) {
        auto row = convertNetworkPolicyToSummary(np, now);
        result.rows.add(row.meta.ns, row.meta.name, json::to_value(row));
      });
  if (!listed) co_return Error::wrap(std::move(listed).error(), "failed to list network policies");
  co_return result;
}

asio::awaitable<Result<PodYamlResult>> async_GetNetworkPolicyYaml(Manager& manager, CallContext ctx,
                                                                  NetworkPolicyYamlParams params) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  auto path = kube::ResourcePath::of("networking.k8s.io", "v1", "networkpolicies")
                  .in(params.ns)
                  .named(params.networkPolicyName);
  auto policy = co_await client->client->async_get(ctx, std::move(path));
  if (!policy) {
    // The name goes into the message, so a missing policy "gone" reports "failed to get network
    // policy gone: " followed by the cause.
    co_return Error::wrap(std::move(policy).error(), "failed to get network policy " + params.networkPolicyName);
  }
  co_return PodYamlResult{rows::objectYaml(std::move(*policy), "NetworkPolicy", "networking.k8s.io/v1")};
}

}  // namespace lumavane::cluster::networking
