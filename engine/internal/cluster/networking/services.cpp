/*
 * Turns Service and Endpoints objects, read as JSON, into summary rows, and answers the list and
 * YAML calls for both kinds. The service list takes two passes: each Service becomes row text with
 * a gap for its status and endpoint counts, then the Endpoints list fills a map of counts by
 * namespace and name, and a last loop closes the gaps. Endpoints rows need no join and are added
 * as they arrive. The YAML calls skip the summaries and render the fetched object itself. One
 * rule, endpoint_status, decides "No Endpoints" for the list and for single rows alike.
 */
#include "cluster/networking/services.hpp"

#include <chrono>
#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

#include "cluster/rows/list_items.hpp"
#include "cluster/summary/fields.hpp"
#include "json/write.hpp"
#include "kube/protobuf/core.pb.h"

namespace lumavane::cluster::networking {

namespace asio = boost::asio;

namespace {

// Kubernetes takes a port without a protocol as TCP. Filling it in here also makes an absent
// protocol and an explicit "TCP" equal when convertEndpointsToSummary removes repeated ports.
std::string protocol_or_tcp(const bj::value& port) {
  auto protocol = summary::string_at(port, {"protocol"});
  return protocol.empty() ? std::string("TCP") : protocol;
}

std::int32_t int32_at(const bj::value& v, std::initializer_list<std::string_view> path) {
  return static_cast<std::int32_t>(summary::int_at(v, path));
}

// A number or a port name, as text.
std::string int_or_name(const bj::value* v) {
  // A missing field gives "", and omit_empty then leaves targetPort out of the row.
  if (!v) return {};
  if (const auto* s = v->if_string()) return std::string(*s);
  // Boost.JSON holds an integer as signed or unsigned, so both kinds are tested: 8080 gives
  // "8080", while the name "http" was already returned as it is.
  if (v->is_int64()) return std::to_string(v->as_int64());
  if (v->is_uint64()) return std::to_string(v->as_uint64());
  return {};
}

// Elements that are not strings are skipped, and a missing array gives an empty list.
std::vector<std::string> strings_at(const bj::value& v, std::initializer_list<std::string_view> path) {
  std::vector<std::string> out;
  if (const auto* a = summary::array_at(v, path)) {
    for (const auto& s : *a) {
      if (const auto* text = s.if_string()) out.emplace_back(*text);
    }
  }
  return out;
}

std::size_t entries_at(const bj::value& v, std::string_view key) {
  const auto* a = summary::array_at(v, {key});
  return a ? a->size() : 0;
}

// Kubernetes allows no '/' in a namespace or a name, so two different pairs cannot share a key:
// "prod" and "web" give "prod/web". Both sides of the service join must build their keys here.
std::string key_of(std::string_view ns, std::string_view name) {
  std::string key(ns);
  key += '/';
  key += name;
  return key;
}

// A service row's text without its status and endpoint counts, which wait
// for the Endpoints list: the text before them and the text after.
struct PendingRow {
  std::string ns;
  std::string name;
  std::string type;
  std::string status;
  std::string text;
  // Offset in text where the status and the counts go back in.
  std::size_t split = 0;
};

// Writes the record member by member and leaves out the three that wait. It relies on the order in
// ServiceSummary::members: name, namespace and type come before status, so the text ahead of the
// gap is never just "{", and the counts directly follow status, so one gap serves all three.
PendingRow pending_row(const ServiceSummary& row) {
  PendingRow p{row.meta.ns, row.meta.name, row.type, row.status, "{", 0};
  const auto v = json::to_value(row);
  for (const auto& kv : v.as_object()) {
    const auto key = kv.key();
    if (key == "status") {
      // Nothing is written for status, so the next member kept puts its comma exactly at the
      // split. The part after the gap therefore starts with ',' or is the closing brace alone.
      p.split = p.text.size();
      continue;
    }
    if (key == "readyEndpoints" || key == "totalEndpoints") continue;
    // The text starts as "{", so a size above 1 means a member is already there and a comma is
    // due.
    if (p.text.size() > 1) p.text += ',';
    p.text += '"';
    p.text.append(key.data(), key.size());  // the record's own plain names
    p.text += "\":";
    json::write(p.text, kv.value());
  }
  p.text += '}';
  return p;
}

// Only "Active" can change: "Pending" and "Terminating" say more than a missing endpoint does, and
// an ExternalName service is a DNS alias without endpoints of its own. With endpointsListed false,
// a ready count of 0 means unknown, so "Active" stays; with true, the same 0 gives "No Endpoints".
std::string endpoint_status(std::string status, std::string_view type, std::int64_t ready, bool endpointsListed) {
  if (endpointsListed && status == "Active" && type != "ExternalName" && ready == 0) return "No Endpoints";
  return status;
}

}  // namespace

ServiceSummary convertServiceToSummary(const bj::value& service, kube::TimePoint now) {
  ServiceSummary s;
  s.meta = rows::object_meta(service, now, rows::UnsetCreation::empty);
  const auto spec_type = summary::string_at(service, {"spec", "type"});
  s.type = spec_type.empty() ? std::string("ClusterIP") : spec_type;
  const auto* ingress = summary::array_at(service, {"status", "loadBalancer", "ingress"});
  // Deletion is tested first, so a load balancer that is being deleted shows "Terminating" even
  // while it has no ingress.
  if (summary::present(service, {"metadata", "deletionTimestamp"})) {
    s.status = "Terminating";
  } else if (spec_type == "LoadBalancer" && (!ingress || ingress->empty())) {
    // A load balancer counts as pending until its status lists at least one ingress entry; a
    // missing and an empty list are the same here.
    s.status = "Pending";
  } else {
    s.status = "Active";
  }
  if (const auto* ports = summary::array_at(service, {"spec", "ports"})) {
    for (const auto& p : *ports) {
      ServicePortSummary port;
      port.name = summary::string_at(p, {"name"});
      port.protocol = protocol_or_tcp(p);
      port.port = int32_at(p, {"port"});
      port.targetPort = int_or_name(summary::field(p, {"targetPort"}));
      // 0 is what a missing nodePort reads as, so it stays unset and is left out of the row.
      if (auto node_port = int32_at(p, {"nodePort"}); node_port != 0) port.nodePort = node_port;
      s.ports.push_back(std::move(port));
    }
  }
  if (ingress) {
    for (const auto& entry : *ingress) {
      auto ip = summary::string_at(entry, {"ip"});
      // An ingress entry may carry an IP or a hostname. The IP wins, and an entry with neither
      // adds nothing.
      if (ip.empty()) ip = summary::string_at(entry, {"hostname"});
      if (!ip.empty()) s.loadBalancerIPs.push_back(std::move(ip));
    }
  }
  s.selector = rows::string_map_at(service, {"spec", "selector"});
  s.clusterIP = summary::string_at(service, {"spec", "clusterIP"});
  s.clusterIPs = strings_at(service, {"spec", "clusterIPs"});
  s.externalName = summary::string_at(service, {"spec", "externalName"});
  s.externalIPs = strings_at(service, {"spec", "externalIPs"});
  s.sessionAffinity = summary::string_at(service, {"spec", "sessionAffinity"});
  return s;
}

// Expects the status that convertServiceToSummary gave. endpoint_status never turns "No Endpoints"
// back into "Active", so a row that went through here before needs its base status again first.
void applyServiceEndpointStatus(ServiceSummary& row, std::int64_t ready, std::int64_t total, bool endpointsListed) {
  row.readyEndpoints = ready;
  row.totalEndpoints = total;
  row.status = endpoint_status(std::move(row.status), row.type, ready, endpointsListed);
}

void applyServiceEndpointStatus(bj::object& row, std::int64_t ready, std::int64_t total, bool endpointsListed) {
  // The members are there already: assigning keeps their place in the row.
  row["readyEndpoints"] = ready;
  row["totalEndpoints"] = total;
  const auto* type = row.if_contains("type");
  // The type pointer looks into the same object. It stays valid because status exists already;
  // inserting a new member could move the storage.
  auto& status = row["status"];
  // The old text is copied out before status is overwritten. A status that is not a string becomes
  // "", which endpoint_status passes through unchanged.
  std::string base = status.is_string() ? std::string(status.get_string()) : std::string();
  status = endpoint_status(std::move(base), type && type->is_string() ? std::string_view(type->get_string()) : "",
                           ready, endpointsListed);
}

// Adds up the subsets without looking for repeated addresses. One subset with 2 ready and 1 not
// ready, and another with 1 ready, give ready 3 and total 4.
EndpointCounts countEndpointAddresses(const bj::value& endpoints) {
  EndpointCounts c;
  if (const auto* subsets = summary::array_at(endpoints, {"subsets"})) {
    for (const auto& subset : *subsets) {
      const auto ready = static_cast<std::int64_t>(entries_at(subset, "addresses"));
      c.ready += ready;
      c.total += ready + static_cast<std::int64_t>(entries_at(subset, "notReadyAddresses"));
    }
  }
  return c;
}

// The address object does not say whether it is ready; that depends on which list of the subset
// holds it, so the caller passes it in.
EndpointAddressSummary convertEndpointAddress(const bj::value& address, bool ready) {
  EndpointAddressSummary a;
  a.ip = summary::string_at(address, {"ip"});
  a.hostname = summary::string_at(address, {"hostname"});
  a.nodeName = summary::string_at(address, {"nodeName"});
  a.targetKind = summary::string_at(address, {"targetRef", "kind"});
  a.targetName = summary::string_at(address, {"targetRef", "name"});
  a.ready = ready;
  return a;
}

EndpointsSummary convertEndpointsToSummary(const bj::value& endpoints, kube::TimePoint now) {
  EndpointsSummary e;
  e.meta = rows::object_meta(endpoints, now, rows::UnsetCreation::empty);
  // Ports repeat across subsets; one row per name, protocol and number.
  std::set<std::tuple<std::string, std::string, std::int32_t>> seen;
  if (const auto* subsets = summary::array_at(endpoints, {"subsets"})) {
    for (const auto& subset : *subsets) {
      if (const auto* ready = summary::array_at(subset, {"addresses"})) {
        for (const auto& a : *ready) e.addresses.push_back(convertEndpointAddress(a, true));
        e.readyCount += static_cast<std::int64_t>(ready->size());
      }
      if (const auto* not_ready = summary::array_at(subset, {"notReadyAddresses"})) {
        for (const auto& a : *not_ready) e.addresses.push_back(convertEndpointAddress(a, false));
        e.notReadyCount += static_cast<std::int64_t>(not_ready->size());
      }
      if (const auto* ports = summary::array_at(subset, {"ports"})) {
        for (const auto& p : *ports) {
          EndpointPortSummary port{summary::string_at(p, {"name"}), protocol_or_tcp(p), int32_at(p, {"port"})};
          // The set takes copies of the fields before the port is moved, and the first occurrence
          // keeps its place. Port http/TCP/8080 in two subsets gives one row, while port 53 over
          // TCP and over UDP gives two.
          if (seen.emplace(port.name, port.protocol, port.port).second) e.ports.push_back(std::move(port));
        }
      }
    }
  }
  // A single ready address is enough for "Ready", however many are not ready.
  e.status = e.readyCount > 0 ? "Ready" : e.notReadyCount > 0 ? "Not Ready" : "Empty";
  return e;
}

asio::awaitable<Result<ListServicesResult>> async_ListServices(Manager& manager, CallContext ctx,
                                                               NetworkingListParams params) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  // Kept in a local because both lists must cover the same scope; params.ns is moved from here on.
  const auto ns = rows::list_namespace(std::move(params.ns));
  const auto now = std::chrono::system_clock::now();
  // The rows wait for the endpoint counts as text, a fraction of a record.
  std::vector<PendingRow> services;
  auto services_path = kube::ResourcePath::core("services").in(ns);
  // The callback turns each Service into text at once, so neither its JSON nor its summary is
  // kept. It may capture locals by reference because the coroutine is suspended here until the
  // list ends.
  auto listed = co_await rows::async_list_built_in(
      *client->client, ctx, std::move(services_path), kube::pb::Service::default_instance(),
      [&](const bj::value& s) { services.push_back(pending_row(convertServiceToSummary(s, now))); });
  if (!listed) co_return Error::wrap(std::move(listed).error(), "failed to list services");

  std::map<std::string, EndpointCounts, std::less<>> counts;
  auto endpoints_path = kube::ResourcePath::core("endpoints").in(ns);
  auto endpoints_listed = co_await rows::async_list_built_in(
      *client->client, ctx, std::move(endpoints_path), kube::pb::Endpoints::default_instance(),
      [&](const bj::value& ep) {
        counts[key_of(summary::string_at(ep, {"metadata", "namespace"}),
                      summary::string_at(ep, {"metadata", "name"}))] = countEndpointAddresses(ep);
      });
  // A failed Endpoints list leaves the counts empty and every status as it is.
  const bool endpoints_read = static_cast<bool>(endpoints_listed);
  // Drops what the callback stored before the failure, so no row shows counts from a partial list.
  if (!endpoints_read) counts.clear();

  ListServicesResult result;
  std::string text;
  for (auto& row : services) {
    EndpointCounts c;
    // A service without an Endpoints object keeps 0 and 0; if the list was read, an active one
    // then becomes "No Endpoints".
    if (auto it = counts.find(key_of(row.ns, row.name)); it != counts.end()) c = it->second;
    const auto status = endpoint_status(std::move(row.status), row.type, c.ready, endpoints_read);
    // The status is one of four plain words; nothing in it needs escaping.
    text.assign(row.text, 0, row.split);
    // Starts with a comma because a member always stands before the gap. With 2 of 3 addresses
    // ready this adds ,"status":"Active","readyEndpoints":2,"totalEndpoints":3 and the rest of the
    // row follows with its own comma or brace.
    text += R"(,"status":")" + status + R"(","readyEndpoints":)" + std::to_string(c.ready) + R"(,"totalEndpoints":)" +
            std::to_string(c.total);
    text.append(row.text, row.split);
    result.rows.add_text(row.ns, row.name, text);
    row = PendingRow{};
  }
  co_return result;
}

asio::awaitable<Result<ListEndpointsResult>> async_ListEndpoints(Manager& manager, CallContext ctx,
                                                                 NetworkingListParams params) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  const auto now = std::chrono::system_clock::now();
  ListEndpointsResult result;
  auto path = kube::ResourcePath::core("endpoints").in(rows::list_namespace(std::move(params.ns)));
  auto listed = co_await rows::async_list_built_in(*client->client, ctx, std::move(path),
                                                   kube::pb::Endpoints::default_instance(), [&](const bj::value& ep) {
                                                     auto row = convertEndpointsToSummary(ep, now);
                                                     result.rows.add(row.meta.ns, row.meta.name, json::to_value(row));
                                                   });
  // Rows added before the failure are dropped with the result; the caller gets the error alone.
  if (!listed) co_return Error::wrap(std::move(listed).error(), "failed to list endpoints");
  co_return result;
}

asio::awaitable<Result<PodYamlResult>> async_GetServiceYaml(Manager& manager, CallContext ctx,
                                                            ServiceYamlParams params) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  auto path = kube::ResourcePath::core("services").in(params.ns).named(params.serviceName);
  auto service = co_await client->client->async_get(ctx, std::move(path));
  if (!service) co_return Error::wrap(std::move(service).error(), "failed to get service " + params.serviceName);
  co_return PodYamlResult{rows::objectYaml(std::move(*service), "Service", "v1")};
}

asio::awaitable<Result<PodYamlResult>> async_GetEndpointsYaml(Manager& manager, CallContext ctx,
                                                              EndpointsYamlParams params) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  auto path = kube::ResourcePath::core("endpoints").in(params.ns).named(params.endpointsName);
  auto endpoints = co_await client->client->async_get(ctx, std::move(path));
  if (!endpoints) {
    co_return Error::wrap(std::move(endpoints).error(), "failed to get endpoints " + params.endpointsName);
  }
  co_return PodYamlResult{rows::objectYaml(std::move(*endpoints), "Endpoints", "v1")};
}

// The hook Boost.JSON calls to convert the result to a value. It builds a value from the rows,
// whereas take_text hands over the text itself.
void tag_invoke(boost::json::value_from_tag, bj::value& out, const NetworkingListResult& r) {
  out = config::rows_value(r.rows);
}

}  // namespace lumavane::cluster::networking
