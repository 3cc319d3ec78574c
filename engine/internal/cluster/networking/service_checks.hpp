#pragma once
// The checks of the service diagnosis that need no I/O: each takes what was
// read from the cluster (or the failure of reading it) and gives the check's
// outcome, so every rule and text is tested with plain objects.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/json/value.hpp>

#include "cluster/rows/row_fields.hpp"
#include "errors/error.hpp"
#include "errors/result.hpp"
#include "json/decode.hpp"

namespace lumavane::cluster::networking {

namespace bj = boost::json;

struct ServiceDiagnosticCheck {
  std::string id;
  std::string label;
  std::string status;  // "pass", "warning", "fail" or "skipped"
  std::string message;
  std::vector<std::string> details;

  template <class V>
  static void members(V& v, ServiceDiagnosticCheck& c) {
    v("id", c.id);
    v("label", c.label);
    v("status", c.status);
    v("message", c.message);
    v("details", c.details, json::omit_empty);
  }
};

// The fixed outcomes, by their place in the table of check records; the
// bases (2, 4, 8, 9, 11, 12) come with the status or message left for the
// caller to fill.
enum class CheckRecord : int {
  no_selector = 0,
  pods_unlisted = 1,
  selector = 2,
  endpoints_unread = 3,
  endpoints = 4,
  bad_scheme = 5,
  external_name = 6,
  no_ports = 7,
  probe_failed = 8,
  probe_passed = 9,
  policies_unlisted = 10,
  policies_deny = 11,
  policies_permit = 12,
  no_dns_service = 13,
  no_dns_ip = 14,
  dns_unreachable = 15,
  ports_unmapped = 16,
  ports_mapped = 17,
};

ServiceDiagnosticCheck check_record(CheckRecord record);

// A pod as the checks read it.
struct SelectedPod {
  std::string ns;
  std::string name;
  std::string phase;
  bool ready = false;
  rows::StringMap labels;
  const bj::value* object = nullptr;  // the pod itself, for its container ports
};

SelectedPod selected_pod(const bj::value& pod);

// Ready: phase exactly "Running" and a "Ready" condition with status "True".
bool pod_ready(const bj::value& pod);

ServiceDiagnosticCheck selector_check(const std::vector<SelectedPod>& pods);
ServiceDiagnosticCheck endpoints_check(const bj::value& endpoints);
// "%s ready" / "%s not ready" per address, subset by subset.
std::vector<std::string> endpointAddressDetails(const bj::value* endpoints);
// `endpoints` may be null (not read, or read as absent).
ServiceDiagnosticCheck checkServicePortMapping(const bj::value& service, const bj::value* endpoints,
                                               const std::vector<SelectedPod>& pods, bool endpointsRead);
// The policies of the namespace against the selected pods (which are not empty).
ServiceDiagnosticCheck network_policy_check(const std::vector<bj::value>& policies,
                                            const std::vector<SelectedPod>& pods);

// "ip:53", an IPv6 address in square brackets.
std::string dns_server_address(std::string_view ip);

// The outcome of the lookup of `dnsName` at the cluster DNS Service's `ip`.
ServiceDiagnosticCheck dns_lookup_check(const std::string& dnsName, const std::string& ip,
                                        const Result<std::vector<std::string>>& addresses);

std::string defaultServiceProbePort(const bj::value& service);

// The outcome of one probe through the service proxy: its HTTP status (0
// when no answer came), the answer's body and the failure, if any.
Result<std::string> interpretServiceProbe(int status, std::string_view body, const std::optional<Error>& error);
// (status, message) of a failed probe.
std::pair<std::string, std::string> classifyServiceProbeFailure(const Error& error);

// "Failing", "Degraded" or "Healthy".
std::string service_verdict(const std::vector<ServiceDiagnosticCheck>& checks);

}  // namespace lumavane::cluster::networking
