#pragma once
// The Gateway API kinds the engine shows and writes, and the pure rules that
// turn one of their objects into a row.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "cluster/rows/row_fields.hpp"
#include "json/decode.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::gateway {

namespace bj = boost::json;

inline constexpr std::string_view kGatewayGroup = "gateway.networking.k8s.io";

// One kind, with the versions it may be served under, newest first (a
// cluster may serve a kind under v1beta1 only).
struct GatewayKind {
  std::string_view kind;
  std::string_view resource;
  bool cluster_scoped;
  std::array<std::string_view, 2> versions;
};

// The table's order is also the order of rows.
inline constexpr std::array<GatewayKind, 4> gatewayResourceKinds = {{
    {"GatewayClass", "gatewayclasses", true, {"v1", "v1beta1"}},
    {"Gateway", "gateways", false, {"v1", "v1beta1"}},
    {"HTTPRoute", "httproutes", false, {"v1", "v1beta1"}},
    {"GRPCRoute", "grpcroutes", false, {"v1", "v1beta1"}},
}};

// The entry of exactly this kind name, or null.
const GatewayKind* gatewayAPIKindByName(std::string_view kind);

struct GatewayResourceSummary {
  std::string kind;
  rows::ObjectMeta meta;
  std::string status;
  std::string className;
  std::vector<std::string> hosts;
  std::vector<std::string> addresses;
  std::int64_t ruleCount = 0;
  std::int64_t listenerCount = 0;

  template <class V>
  static void members(V& v, GatewayResourceSummary& s) {
    v("kind", s.kind);
    v("name", s.meta.name);
    v("namespace", s.meta.ns, json::omit_empty);
    v("status", s.status);
    v("class", s.className, json::omit_empty);
    v("hosts", s.hosts);
    v("addresses", s.addresses);
    v("ruleCount", s.ruleCount);
    v("listenerCount", s.listenerCount);
    rows::trailing_meta_members(v, s.meta);
  }
};

GatewayResourceSummary convertGatewayResource(std::string_view kind, const bj::value& obj, kube::TimePoint now);

// The status text of the first condition of `type`, or "".
std::string gatewayConditionStatus(const bj::value& obj, std::string_view type);
std::string gatewayStatus(const bj::value& gateway);
std::string gatewayRouteStatus(const bj::value& route);
std::string gatewayClassStatus(const bj::value& gateway_class);

// `text` appended unless it is empty or already present.
void appendUniqueString(std::vector<std::string>& list, std::string text);

// Rows ordered by the kind's place in the table, then namespace, then name.
void sort_gateway_rows(std::vector<GatewayResourceSummary>& rows);

}  // namespace lumavane::cluster::gateway
