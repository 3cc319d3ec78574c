/*
 * Runs the checks one after another in a single coroutine and appends their outcomes to one list,
 * so the order of the push_backs is the order the caller sees. The Service is read first, because
 * its selector, ports, type and name feed the later steps. Pods found through the selector are
 * handed on to the port and policy checks, and the Endpoints to the port check. Once the Service
 * is read, a failed read becomes a check instead of an error. The verdict comes last, from the
 * finished list.
 */
#include "cluster/networking/service_diagnosis.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "cluster/names.hpp"
#include "cluster/networking/dns_lookup.hpp"
#include "cluster/networking/service_probe.hpp"
#include "cluster/rows/list_items.hpp"
#include "cluster/summary/fields.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::networking {

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace {

// Bounds the lookup alone: the reads of the DNS Service before it run on the caller's context.
constexpr auto kDnsDeadline = 4s;
constexpr auto kProbeDeadline = 6s;

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char may hold for bytes above 127.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// "a=1,b=2" of spec.selector, pairs in key order.
std::string selector_query(const rows::StringMap& selector) {
  // An empty map gives "", which Kubernetes takes as no filter and answers with every pod of the
  // namespace, so the caller must rule out an empty selector first.
  std::string out;
  for (const auto& [k, v] : selector) {
    if (!out.empty()) out += ',';
    out += k + "=" + v;
  }
  return out;
}

// Status and message come from the fixed record; the detail adds what varies, an error text or the
// DNS name that was asked for.
ServiceDiagnosticCheck with_detail(CheckRecord record, std::string detail) {
  auto c = check_record(record);
  c.details.push_back(std::move(detail));
  return c;
}

// `ns` and `pods` are references held across a suspension. They stay valid because the caller
// awaits this coroutine at once, while its own locals are alive.
asio::awaitable<ServiceDiagnosticCheck> async_policy_check(CallContext ctx, kube::Client& client, const std::string& ns,
                                                           const std::vector<SelectedPod>& pods) {
  // Covers a Service without selector, a failed pod list and a selector that matches nothing; none
  // of them costs a policy request.
  if (pods.empty()) {
    co_return ServiceDiagnosticCheck{"networkpolicy",
                                     "NetworkPolicy",
                                     "skipped",
                                     "No selected pods are available to evaluate against NetworkPolicies.",
                                     {}};
  }
  auto path = kube::ResourcePath::of("networking.k8s.io", "v1", "networkpolicies").in(ns);
  auto list = co_await client.async_list(std::move(ctx), std::move(path));
  if (!list) co_return with_detail(CheckRecord::policies_unlisted, list.error().text());
  std::vector<bj::value> policies;
  for (const auto& p : summary::items_of(&*list)) policies.push_back(p);
  co_return network_policy_check(policies, pods);
}

asio::awaitable<ServiceDiagnosticCheck> async_http_check(CallContext ctx, kube::Client& client,
                                                         const bj::value& service, const DiagnoseServiceParams& p,
                                                         const std::string& ns, const ServiceProbes& probes) {
  // Trimmed and lowered before the comparison, so " HTTP " counts as "http".
  auto scheme = lower(trim(p.probeScheme));
  if (scheme.empty()) scheme = "http";
  if (scheme != "http" && scheme != "https") co_return check_record(CheckRecord::bad_scheme);
  // An ExternalName Service is a DNS alias without endpoints, so the proxy would have nothing to
  // forward to.
  if (summary::string_at(service, {"spec", "type"}) == "ExternalName") {
    co_return check_record(CheckRecord::external_name);
  }
  // A given port wins, by number or by name, and is not compared with the Service's ports here; a
  // port the Service lacks shows up as the API server's error.
  auto port = trim(p.probePort);
  if (port.empty()) port = defaultServiceProbePort(service);
  if (port.empty()) co_return check_record(CheckRecord::no_ports);
  auto path = trim(p.probePath);
  if (path.empty()) path = "/";
  auto name = summary::string_at(service, {"metadata", "name"});
  // For display in the details; the probe gets the parts separately. A blank inside the path stays
  // as typed here.
  const auto address = scheme + "://" + name + ":" + port + path;

  auto probe_ctx = ctx.child(kProbeDeadline);
  auto outcome = co_await probes.probe(std::move(probe_ctx), client, ns, name, scheme, port, path);
  if (outcome) {
    auto c = check_record(CheckRecord::probe_passed);
    c.message = std::move(*outcome);
    c.details.push_back(address);
    co_return c;
  }
  // A failed probe need not end as "fail": a missing services/proxy permission is classified as
  // "skipped". The details keep the address first and the raw error second.
  auto [status, message] = classifyServiceProbeFailure(outcome.error());
  auto c = check_record(CheckRecord::probe_failed);
  c.status = std::move(status);
  c.message = std::move(message);
  c.details = {address, outcome.error().text()};
  co_return c;
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference can be held across
// suspensions.
const ServiceProbes& default_service_probes() {
  static const ServiceProbes probes{async_resolve_with_dns_server, async_probe_service_via_proxy};
  return probes;
}

asio::awaitable<ServiceDiagnosticCheck> async_checkServiceDNS(CallContext ctx, kube::Client& client,
                                                              std::string dnsName, const ServiceProbes& probes) {
  auto dns = co_await client.async_get(ctx, kube::ResourcePath::core("services").in("kube-system").named("kube-dns"));
  // Any error leads to the second name, not just "not found". If both reads fail, the check
  // carries the DNS name and neither error text.
  if (!dns) {
    dns = co_await client.async_get(ctx, kube::ResourcePath::core("services").in("kube-system").named("coredns"));
  }
  if (!dns) co_return with_detail(CheckRecord::no_dns_service, dnsName);
  auto ip = trim(summary::string_at(*dns, {"spec", "clusterIP"}));
  // "None" marks a headless Service, which has no single address to send the query to.
  if (ip.empty() || ip == "None") co_return with_detail(CheckRecord::no_dns_ip, dnsName);
  auto server = dns_server_address(ip);
  auto lookup_ctx = ctx.child(kDnsDeadline);
  auto addresses = co_await probes.resolve(std::move(lookup_ctx), server, dnsName);
  // The lookup's Result is passed on unopened; dns_lookup_check words success and failure alike.
  co_return dns_lookup_check(dnsName, ip, addresses);
}

asio::awaitable<Result<DiagnoseServiceResult>> async_DiagnoseService(Manager& manager, CallContext ctx,
                                                                     DiagnoseServiceParams params) {
  co_return co_await async_diagnose_service_with(manager, std::move(ctx), std::move(params), default_service_probes());
}

asio::awaitable<Result<DiagnoseServiceResult>> async_diagnose_service_with(Manager& manager, CallContext ctx,
                                                                           DiagnoseServiceParams params,
                                                                           const ServiceProbes& probes) {
  const auto ns = trim(params.ns);
  if (ns.empty() || ns == "all") co_return Error("namespace is required");
  if (trim(params.serviceName).empty()) co_return Error("serviceName is required");
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  // `api` points into `client`, which must therefore stay in this frame until the last await.
  auto& api = *client->client;

  // The last read that can end the call. `ctx` is passed on without a move here and below, since
  // later steps still need it.
  auto service = co_await api.async_get(ctx, kube::ResourcePath::core("services").in(ns).named(params.serviceName));
  if (!service) co_return Error::wrap(std::move(service).error(), "failed to get service " + params.serviceName);

  DiagnoseServiceResult result;
  result.service = convertServiceToSummary(*service, std::chrono::system_clock::now());
  // For "web" in "shop" this gives "web.shop.svc.cluster.local".
  result.dnsName = result.service.meta.name + "." + result.service.meta.ns + ".svc.cluster.local";

  // Selector: the pods stay alive for the ports check, which reads their
  // container ports.
  bj::value pod_list;
  std::vector<SelectedPod> pods;
  const auto selector = rows::string_map_at(*service, {"spec", "selector"});
  if (selector.empty()) {
    result.checks.push_back(check_record(CheckRecord::no_selector));
  } else {
    kube::ListOptions options;
    options.label_selector = selector_query(selector);
    auto listed = co_await api.async_list(ctx, kube::ResourcePath::core("pods").in(ns), std::move(options));
    if (!listed) {
      result.checks.push_back(with_detail(CheckRecord::pods_unlisted, listed.error().text()));
    } else {
      // Moved out before the loop: pods built from `listed` would refer to a value that ends with
      // this branch.
      pod_list = std::move(*listed);
      for (const auto& pod : summary::items_of(&pod_list)) pods.push_back(selected_pod(pod));
      result.checks.push_back(selector_check(pods));
    }
  }

  auto endpoints = co_await api.async_get(ctx, kube::ResourcePath::core("endpoints").in(ns).named(params.serviceName));
  if (!endpoints) {
    result.checks.push_back(with_detail(CheckRecord::endpoints_unread, endpoints.error().text()));
  } else {
    result.checks.push_back(endpoints_check(*endpoints));
  }
  // Unread Endpoints go in as null with false, so the check can tell "could not read" from
  // "registers no ports".
  result.checks.push_back(
      checkServicePortMapping(*service, endpoints ? &*endpoints : nullptr, pods, static_cast<bool>(endpoints)));
  result.checks.push_back(co_await async_policy_check(ctx, api, ns, pods));
  result.checks.push_back(co_await async_checkServiceDNS(ctx, api, result.dnsName, probes));
  result.checks.push_back(co_await async_http_check(ctx, api, *service, params, ns, probes));

  // Must follow the last push_back, as the verdict weighs the whole list.
  result.summary = service_verdict(result.checks);
  result.generatedAt = kube::format_rfc3339_local(std::chrono::system_clock::now());
  co_return result;
}

}  // namespace lumavane::cluster::networking
