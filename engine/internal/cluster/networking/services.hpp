#pragma once
// Services and Endpoints objects: the summary lists and the YAML views. The
// service list joins the Endpoints list of the same scope by namespace and
// name, so a service without ready addresses shows as such without a request
// per service.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "calls/call_context.hpp"
#include "cluster/config/rows_text.hpp"
#include "cluster/manager.hpp"
#include "cluster/rows/object_yaml.hpp"
#include "cluster/rows/row_fields.hpp"
#include "errors/result.hpp"
#include "json/decode.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::networking {

namespace bj = boost::json;

using rows::PodYamlResult;

// {contextName, namespace} of the networking lists.
struct NetworkingListParams {
  std::string contextName;
  std::string ns;

  template <class V>
  static void members(V& v, NetworkingListParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
  }
  template <class C>
  static void checks(C& c, const NetworkingListParams& p) {
    c.bounded("contextName", p.contextName);
    c.list_namespace("namespace", p.ns);
  }
};

struct ServiceYamlParams {
  std::string contextName;
  std::string ns;
  std::string serviceName;

  template <class V>
  static void members(V& v, ServiceYamlParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
    v("serviceName", p.serviceName);
  }
  template <class C>
  static void checks(C& c, const ServiceYamlParams& p) {
    c.bounded("contextName", p.contextName);
    c.object_namespace("namespace", p.ns);
    c.name("serviceName", p.serviceName, c.dns1035_label);
  }
};

struct EndpointsYamlParams {
  std::string contextName;
  std::string ns;
  std::string endpointsName;

  template <class V>
  static void members(V& v, EndpointsYamlParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
    v("endpointsName", p.endpointsName);
  }
  template <class C>
  static void checks(C& c, const EndpointsYamlParams& p) {
    c.bounded("contextName", p.contextName);
    c.object_namespace("namespace", p.ns);
    c.name("endpointsName", p.endpointsName);
  }
};

struct ServicePortSummary {
  std::string name;
  std::string protocol;
  std::int32_t port = 0;
  std::string targetPort;
  std::optional<std::int32_t> nodePort;  // unset for 0

  template <class V>
  static void members(V& v, ServicePortSummary& p) {
    v("name", p.name, json::omit_empty);
    v("protocol", p.protocol);
    v("port", p.port);
    v("targetPort", p.targetPort, json::omit_empty);
    v("nodePort", p.nodePort, json::omit_empty);
  }
};

struct ServiceSummary {
  rows::ObjectMeta meta;
  std::string type;
  std::string status;
  std::int64_t readyEndpoints = 0;
  std::int64_t totalEndpoints = 0;
  std::string clusterIP;
  std::vector<std::string> clusterIPs;
  std::string externalName;
  std::vector<std::string> externalIPs;
  std::vector<std::string> loadBalancerIPs;
  std::vector<ServicePortSummary> ports;
  rows::StringMap selector;
  std::string sessionAffinity;

  template <class V>
  static void members(V& v, ServiceSummary& s) {
    v("name", s.meta.name);
    v("namespace", s.meta.ns);
    v("type", s.type);
    v("status", s.status);
    v("readyEndpoints", s.readyEndpoints);
    v("totalEndpoints", s.totalEndpoints);
    v("clusterIP", s.clusterIP, json::omit_empty);
    v("clusterIPs", s.clusterIPs, json::omit_empty);
    v("externalName", s.externalName, json::omit_empty);
    v("externalIPs", s.externalIPs, json::omit_empty);
    v("loadBalancerIPs", s.loadBalancerIPs, json::omit_empty);
    v("ports", s.ports);
    v("selector", s.selector, json::omit_empty);
    v("sessionAffinity", s.sessionAffinity, json::omit_empty);
    rows::trailing_meta_members(v, s.meta);
  }
};

struct EndpointAddressSummary {
  std::string ip;
  std::string hostname;
  std::string nodeName;
  std::string targetKind;
  std::string targetName;
  bool ready = false;

  template <class V>
  static void members(V& v, EndpointAddressSummary& a) {
    v("ip", a.ip);
    v("hostname", a.hostname, json::omit_empty);
    v("nodeName", a.nodeName, json::omit_empty);
    v("targetKind", a.targetKind, json::omit_empty);
    v("targetName", a.targetName, json::omit_empty);
    v("ready", a.ready);
  }
};

struct EndpointPortSummary {
  std::string name;
  std::string protocol;
  std::int32_t port = 0;

  template <class V>
  static void members(V& v, EndpointPortSummary& p) {
    v("name", p.name, json::omit_empty);
    v("protocol", p.protocol);
    v("port", p.port);
  }
};

struct EndpointsSummary {
  rows::ObjectMeta meta;
  std::string status;
  std::vector<EndpointAddressSummary> addresses;
  std::vector<EndpointPortSummary> ports;
  std::int64_t readyCount = 0;
  std::int64_t notReadyCount = 0;

  template <class V>
  static void members(V& v, EndpointsSummary& e) {
    v("name", e.meta.name);
    v("namespace", e.meta.ns);
    v("status", e.status);
    v("addresses", e.addresses);
    v("ports", e.ports);
    v("readyCount", e.readyCount);
    v("notReadyCount", e.notReadyCount);
    rows::trailing_meta_members(v, e.meta);
  }
};

// {"items": [...], "totalCount": n} held as text, rows in namespace-then-name
// order; a list of ten thousand rows goes out without a second copy.
struct NetworkingListResult {
  config::RowsText rows;

  std::vector<std::string> take_text() && { return std::move(rows).take_text(); }
};
using ListServicesResult = NetworkingListResult;
using ListEndpointsResult = NetworkingListResult;

void tag_invoke(boost::json::value_from_tag, bj::value& out, const NetworkingListResult& r);

// The row of a Service, with 0 ready and 0 total endpoints.
ServiceSummary convertServiceToSummary(const bj::value& service, kube::TimePoint now);
EndpointsSummary convertEndpointsToSummary(const bj::value& endpoints, kube::TimePoint now);
EndpointAddressSummary convertEndpointAddress(const bj::value& address, bool ready);
// Sets the counts; with the Endpoints list read, an active Service other than
// ExternalName without a ready address becomes "No Endpoints".
void applyServiceEndpointStatus(ServiceSummary& row, std::int64_t ready, std::int64_t total, bool endpointsListed);
// The same, on the row as convertServiceToSummary's record writes it: a
// watched service's row after its Endpoints changed.
void applyServiceEndpointStatus(bj::object& row, std::int64_t ready, std::int64_t total, bool endpointsListed);

// The ready and all addresses of an Endpoints object, as a service's row counts them.
struct EndpointCounts {
  std::int64_t ready = 0;
  std::int64_t total = 0;
};
EndpointCounts countEndpointAddresses(const bj::value& endpoints);

boost::asio::awaitable<Result<ListServicesResult>> async_ListServices(Manager& manager, CallContext ctx,
                                                                      NetworkingListParams params);
boost::asio::awaitable<Result<ListEndpointsResult>> async_ListEndpoints(Manager& manager, CallContext ctx,
                                                                        NetworkingListParams params);
boost::asio::awaitable<Result<PodYamlResult>> async_GetServiceYaml(Manager& manager, CallContext ctx,
                                                                   ServiceYamlParams params);
boost::asio::awaitable<Result<PodYamlResult>> async_GetEndpointsYaml(Manager& manager, CallContext ctx,
                                                                     EndpointsYamlParams params);

}  // namespace lumavane::cluster::networking
