/*
 * Reduces Gateway API objects, given as JSON, to display rows and puts those rows in order.
 * convertGatewayResource fills the kind and metadata for whatever kind it is given, then branches
 * on the kind to read the spec and to pick a status function. The status functions boil the
 * object's conditions down to one short text and differ in what they say when there is no verdict.
 * A list entry of the wrong JSON type is skipped, so it costs only itself and not the row.
 */
#include "cluster/gateway/gateway_rows.hpp"

#include <algorithm>
#include <tuple>

#include "cluster/summary/fields.hpp"

namespace lumavane::cluster::gateway {

namespace {

using summary::array_at;
using summary::string_at;

// A kind outside the table ranks as the table's size, 4, so its rows sort after those of the
// listed kinds.
std::size_t kind_rank(std::string_view kind) {
  for (std::size_t i = 0; i < gatewayResourceKinds.size(); ++i) {
    if (gatewayResourceKinds[i].kind == kind) return i;
  }
  return gatewayResourceKinds.size();
}

}  // namespace

const GatewayKind* gatewayAPIKindByName(std::string_view kind) {
  for (const auto& entry : gatewayResourceKinds) {
    // The pointer leads into the constexpr table, so it stays valid for the life of the program
    // and the caller must not free it.
    if (entry.kind == kind) return &entry;
  }
  return nullptr;
}

void appendUniqueString(std::vector<std::string>& list, std::string text) {
  if (text.empty() || std::find(list.begin(), list.end(), text) != list.end()) return;
  list.push_back(std::move(text));
}

std::string gatewayConditionStatus(const bj::value& obj, std::string_view type) {
  if (const auto* conditions = array_at(obj, {"status", "conditions"})) {
    for (const auto& c : *conditions) {
      // The search ends at the first condition of the type even when its status is missing, so a
      // later duplicate is not consulted.
      if (c.is_object() && string_at(c, {"type"}) == type) return string_at(c, {"status"});
    }
  }
  return {};
}

std::string gatewayClassStatus(const bj::value& gateway_class) {
  const auto accepted = gatewayConditionStatus(gateway_class, "Accepted");
  if (accepted == "True") return "Accepted";
  if (accepted == "False") return "Not Accepted";
  // Reached when the condition is absent as well as when its status is neither True nor False.
  return "Unknown";
}

std::string gatewayStatus(const bj::value& gateway) {
  const auto programmed = gatewayConditionStatus(gateway, "Programmed");
  if (programmed == "True") return "Programmed";
  if (programmed == "False") return "Not Programmed";
  // Only an undecided Programmed gets this far: Programmed False with Accepted True has already
  // given "Not Programmed".
  const auto accepted = gatewayConditionStatus(gateway, "Accepted");
  if (accepted == "True") return "Accepted";
  if (accepted == "False") return "Not Accepted";
  return "Pending";
}

std::string gatewayRouteStatus(const bj::value& route) {
  const auto* parents = array_at(route, {"status", "parents"});
  // No parents at all gives "Unknown", while parents that carry no verdict yet give "Pending" at
  // the end.
  if (!parents || parents->empty()) return "Unknown";
  bool any_true = false;
  bool any_false = false;
  for (const auto& parent : *parents) {
    if (!parent.is_object()) continue;
    const auto* conditions = array_at(parent, {"conditions"});
    if (!conditions) continue;
    for (const auto& c : *conditions) {
      if (!c.is_object() || string_at(c, {"type"}) != "Accepted") continue;
      const auto status = string_at(c, {"status"});
      // Verdicts are gathered over all parents before one is chosen, so their order does not
      // matter: False from one and True from another gives "Accepted".
      any_true = any_true || status == "True";
      any_false = any_false || status == "False";
    }
  }
  if (any_true) return "Accepted";
  if (any_false) return "Not Accepted";
  return "Pending";
}

GatewayResourceSummary convertGatewayResource(std::string_view kind, const bj::value& obj, kube::TimePoint now) {
  GatewayResourceSummary s;
  s.kind = std::string(kind);
  s.meta = rows::object_meta(obj, now, rows::UnsetCreation::empty);

  if (kind == "Gateway") {
    s.className = string_at(obj, {"spec", "gatewayClassName"});
    if (const auto* listeners = array_at(obj, {"spec", "listeners"})) {
      // Counts every entry, also those without a hostname, so it can exceed the number of hosts,
      // which are kept once each.
      s.listenerCount = static_cast<std::int64_t>(listeners->size());
      for (const auto& l : *listeners) {
        if (l.is_object()) appendUniqueString(s.hosts, string_at(l, {"hostname"}));
      }
    }
    if (const auto* addresses = array_at(obj, {"status", "addresses"})) {
      for (const auto& a : *addresses) {
        if (a.is_object()) appendUniqueString(s.addresses, string_at(a, {"value"}));
      }
    }
    s.status = gatewayStatus(obj);
  } else if (kind == "HTTPRoute" || kind == "GRPCRoute") {
    if (const auto* hostnames = array_at(obj, {"spec", "hostnames"})) {
      for (const auto& h : *hostnames) {
        if (const auto* text = h.if_string()) appendUniqueString(s.hosts, std::string(*text));
      }
    }
    if (const auto* rules = array_at(obj, {"spec", "rules"})) s.ruleCount = static_cast<std::int64_t>(rules->size());
    if (const auto* refs = array_at(obj, {"spec", "parentRefs"})) {
      for (const auto& ref : *refs) {
        if (!ref.is_object()) continue;
        const auto name = string_at(ref, {"name"});
        // Skipping a nameless ref before the separator is added keeps a stray ", " out of the
        // list.
        if (name.empty()) continue;
        const auto ns = string_at(ref, {"namespace"});
        if (!s.className.empty()) s.className += ", ";
        // For a route className holds its parents: name A in namespace N, then name B alone, give
        // "N/A, B".
        s.className += ns.empty() ? name : ns + "/" + name;
      }
    }
    s.status = gatewayRouteStatus(obj);
  } else if (kind == "GatewayClass") {
    s.className = string_at(obj, {"spec", "controllerName"});
    s.status = gatewayClassStatus(obj);
  }
  return s;
}

void sort_gateway_rows(std::vector<GatewayResourceSummary>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const GatewayResourceSummary& a, const GatewayResourceSummary& b) {
    // The tuples hold references, also to the temporaries from kind_rank, which live only until
    // the end of this expression, so the comparison must not be split into named tuples.
    return std::forward_as_tuple(kind_rank(a.kind), a.meta.ns, a.meta.name) <
           std::forward_as_tuple(kind_rank(b.kind), b.meta.ns, b.meta.name);
  });
}

}  // namespace lumavane::cluster::gateway
