#pragma once
// "networking.diagnoseService": six checks on one Service, in a fixed order
// (selector, endpoints, ports, networkpolicy, dns, http), and a one-word
// verdict. A check whose data cannot be read ends as that check's outcome;
// only bad input, a missing client or an unreadable Service fail the call.

#include <functional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "cluster/manager.hpp"
#include "cluster/networking/service_checks.hpp"
#include "cluster/networking/services.hpp"
#include "errors/result.hpp"
#include "json/decode.hpp"
#include "kube/rest/client.hpp"

namespace lumavane::cluster::networking {

struct DiagnoseServiceParams {
  std::string contextName;
  std::string ns;
  std::string serviceName;
  std::string probePort;
  std::string probePath;
  std::string probeScheme;

  template <class V>
  static void members(V& v, DiagnoseServiceParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
    v("serviceName", p.serviceName);
    v("probePort", p.probePort, json::omit_empty);
    v("probePath", p.probePath, json::omit_empty);
    v("probeScheme", p.probeScheme, json::omit_empty);
  }
  template <class C>
  static void checks(C& c, const DiagnoseServiceParams& p) {
    c.bounded("contextName", p.contextName);
    // The screens' word for every namespace names none here.
    if (p.ns == "all") c.present("namespace", false);
    c.object_namespace("namespace", p.ns);
    c.name("serviceName", p.serviceName, c.dns1035_label);
    c.bounded("probePath", p.probePath);
    c.bounded("probeScheme", p.probeScheme);
  }
};

struct DiagnoseServiceResult {
  ServiceSummary service;
  std::string dnsName;
  std::vector<ServiceDiagnosticCheck> checks;
  std::string summary;
  std::string generatedAt;

  template <class V>
  static void members(V& v, DiagnoseServiceResult& r) {
    v("service", r.service);
    v("dnsName", r.dnsName);
    v("checks", r.checks);
    v("summary", r.summary);
    v("generatedAt", r.generatedAt);
  }
};

// The two steps that leave the engine's host, replaceable in tests.
struct ServiceProbes {
  // (deadline, "ip:port" of the DNS server, host name) -> addresses
  std::function<boost::asio::awaitable<Result<std::vector<std::string>>>(CallContext, std::string, std::string)>
      resolve;
  // (deadline, client, namespace, Service name, scheme, port, path) -> success text
  std::function<boost::asio::awaitable<Result<std::string>>(CallContext, kube::Client&, std::string, std::string,
                                                            std::string, std::string, std::string)>
      probe;
};

// c-ares against the given server, and the API server's service proxy.
const ServiceProbes& default_service_probes();

boost::asio::awaitable<Result<DiagnoseServiceResult>> async_DiagnoseService(Manager& manager, CallContext ctx,
                                                                            DiagnoseServiceParams params);
boost::asio::awaitable<Result<DiagnoseServiceResult>> async_diagnose_service_with(Manager& manager, CallContext ctx,
                                                                                  DiagnoseServiceParams params,
                                                                                  const ServiceProbes& probes);

// The DNS check against the cluster's DNS Service in kube-system.
boost::asio::awaitable<ServiceDiagnosticCheck> async_checkServiceDNS(CallContext ctx, kube::Client& client,
                                                                     std::string dnsName, const ServiceProbes& probes);

}  // namespace lumavane::cluster::networking
