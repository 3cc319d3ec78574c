/*
 * Judges a Service from objects the caller has already read: its selected pods, endpoints, port
 * mapping, network policies, DNS lookup and HTTP probe. Each judgement becomes a
 * ServiceDiagnosticCheck, built from the table of fixed records or written out in place, and
 * service_verdict folds the list of checks into one word. Pods go through selected_pod first,
 * because the selector, port and policy checks work on that reduced form. A probe takes two steps:
 * interpretServiceProbe decides whether the service was reached, and classifyServiceProbeFailure
 * turns its error into a status and message.
 */
#include "cluster/networking/service_checks.hpp"

#include <array>
#include <set>

#include "cluster/networking/label_selector.hpp"
#include "cluster/summary/fields.hpp"
#include "kube/rest/api_status.hpp"

namespace lumavane::cluster::networking {

namespace {

// The views point at string literals, which live as long as the program, so the table needs no
// storage of its own; check_record copies them into strings.
struct Record {
  std::string_view id;
  std::string_view label;
  std::string_view status;
  std::string_view message;
};

// CheckRecord values are indexes into this table, so a row added, removed or moved here needs the
// same change in the enum. Empty status or message fields are the parts that depend on the cluster
// and are filled in by the caller.
constexpr std::array<Record, 18> kRecords = {{
    {"selector", "Pod selector", "warning", "Service has no selector, so Endpoints must be managed manually."},
    {"selector", "Pod selector", "warning", "Could not list the pods selected by this Service."},
    {"selector", "Pod selector", "", ""},
    {"endpoints", "Endpoints", "fail", "Could not read Endpoints for this Service."},
    {"endpoints", "Endpoints", "", ""},
    {"http", "HTTP probe", "skipped", "Probe scheme must be http or https."},
    {"http", "HTTP probe", "skipped", "HTTP proxy probes are not available for ExternalName services."},
    {"http", "HTTP probe", "skipped", "Service exposes no ports to probe."},
    {"http", "HTTP probe", "", ""},
    {"http", "HTTP probe", "pass", ""},
    {"networkpolicy", "NetworkPolicy", "warning", "Could not list NetworkPolicies in this namespace."},
    {"networkpolicy", "NetworkPolicy", "warning", ""},
    {"networkpolicy", "NetworkPolicy", "pass", ""},
    {"dns", "DNS", "skipped", "CoreDNS Service was not found in kube-system."},
    {"dns", "DNS", "skipped", "CoreDNS has no routable ClusterIP."},
    {"dns", "DNS", "warning", "Cluster DNS is not reachable from this host; DNS was not verified."},
    {"ports", "Target ports", "fail", "At least one Service port does not map to an endpoint port."},
    {"ports", "Target ports", "pass", "Every Service port maps to an endpoint port."},
}};

// Keeps the record's id and label and replaces both status and message, even where the record has
// its own. Details stay empty, so callers add them afterwards.
ServiceDiagnosticCheck with(CheckRecord record, std::string status, std::string message) {
  auto c = check_record(record);
  c.status = std::move(status);
  c.message = std::move(message);
  return c;
}

// For the port outcomes that have no row in the table; id and label must stay equal to those of
// the two "ports" rows there.
ServiceDiagnosticCheck ports_outcome(std::string status, std::string message) {
  return {"ports", "Target ports", std::move(status), std::move(message), {}};
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// A missing list counts as 0, the same as an empty one, so a subset without notReadyAddresses
// needs no special case.
std::size_t entries_at(const bj::value& v, std::string_view key) {
  const auto* a = summary::array_at(v, {key});
  return a ? a->size() : 0;
}

// The comparison is exact and case-sensitive, and elements that are not strings are passed over.
bool holds_text(const bj::array* list, std::string_view text) {
  if (!list) return false;
  for (const auto& v : *list) {
    if (const auto* s = v.if_string(); s && *s == text) return true;
  }
  return false;
}

// The containerPort of the first port named `name` over the pods'
// containers, in order; none when no container has such a port.
std::optional<std::int64_t> named_container_port(const std::vector<SelectedPod>& pods, std::string_view name) {
  for (const auto& pod : pods) {
    // A SelectedPod's object is null by default, so a pod built without it takes no part in the
    // search.
    if (!pod.object) continue;
    const auto* containers = summary::array_at(*pod.object, {"spec", "containers"});
    if (!containers) continue;
    for (const auto& c : *containers) {
      const auto* ports = summary::array_at(c, {"ports"});
      if (!ports) continue;
      for (const auto& p : *ports) {
        // The search ends at the first port of that name, so when pods give the same name
        // different numbers, the earliest pod in the list decides.
        if (summary::string_at(p, {"name"}) == name) return summary::int_at(p, {"containerPort"});
      }
    }
  }
  return std::nullopt;
}

}  // namespace

// at() throws std::out_of_range for a value outside the table instead of reading past its end.
ServiceDiagnosticCheck check_record(CheckRecord record) {
  const auto& r = kRecords.at(static_cast<std::size_t>(record));
  return {std::string(r.id), std::string(r.label), std::string(r.status), std::string(r.message), {}};
}

// Phase and condition must both agree: a Pending pod whose Ready condition is "True" is not ready,
// nor is a Running pod without conditions.
bool pod_ready(const bj::value& pod) {
  if (summary::string_at(pod, {"status", "phase"}) != "Running") return false;
  if (const auto* conditions = summary::array_at(pod, {"status", "conditions"})) {
    for (const auto& c : *conditions) {
      if (summary::string_at(c, {"type"}) == "Ready" && summary::string_at(c, {"status"}) == "True") return true;
    }
  }
  return false;
}

// The result keeps a pointer to `pod`, so the caller's object must outlive it and stay where it
// is; passing a temporary would leave the pointer dangling.
SelectedPod selected_pod(const bj::value& pod) {
  return {summary::string_at(pod, {"metadata", "namespace"}), summary::string_at(pod, {"metadata", "name"}),
          summary::string_at(pod, {"status", "phase"}),       pod_ready(pod),
          rows::string_map_at(pod, {"metadata", "labels"}),   &pod};
}

// One ready pod is enough for a pass: three pods with one ready give "3 selected pod(s), 1 ready",
// and the details show which ones are not.
ServiceDiagnosticCheck selector_check(const std::vector<SelectedPod>& pods) {
  std::int64_t ready = 0;
  std::vector<std::string> details;
  for (const auto& p : pods) {
    if (p.ready) ++ready;
    details.push_back(p.ns + "/" + p.name + " ready=" + (p.ready ? "true" : "false") + " phase=" + p.phase);
  }
  ServiceDiagnosticCheck c;
  if (pods.empty()) {
    c = with(CheckRecord::selector, "fail", "Service selector does not match any pods.");
  } else if (ready == 0) {
    c = with(CheckRecord::selector, "warning", "Selected pods exist but none are Ready.");
  } else {
    c = with(CheckRecord::selector, "pass",
             std::to_string(pods.size()) + " selected pod(s), " + std::to_string(ready) + " ready");
  }
  // Set last because each branch above replaces the whole check, which would discard details
  // assigned earlier.
  c.details = std::move(details);
  return c;
}

// A single ready address passes the check however many are not ready. The sums run over all
// subsets without removing duplicates, so an address listed in two subsets counts twice.
ServiceDiagnosticCheck endpoints_check(const bj::value& endpoints) {
  std::int64_t ready = 0;
  std::int64_t not_ready = 0;
  if (const auto* subsets = summary::array_at(endpoints, {"subsets"})) {
    for (const auto& s : *subsets) {
      ready += static_cast<std::int64_t>(entries_at(s, "addresses"));
      not_ready += static_cast<std::int64_t>(entries_at(s, "notReadyAddresses"));
    }
  }
  ServiceDiagnosticCheck c;
  if (ready > 0) {
    c = with(CheckRecord::endpoints, "pass",
             std::to_string(ready) + " ready address(es), " + std::to_string(not_ready) + " not ready");
  } else if (not_ready > 0) {
    c = with(CheckRecord::endpoints, "fail",
             "No ready endpoints; " + std::to_string(not_ready) + " address(es) are not ready.");
  } else {
    c = with(CheckRecord::endpoints, "fail", "No endpoint addresses are registered.");
  }
  c.details = endpointAddressDetails(&endpoints);
  return c;
}

// Within a subset the ready addresses come before the not-ready ones, and the next subset follows
// after both. Lines are therefore not grouped by readiness over the whole object.
std::vector<std::string> endpointAddressDetails(const bj::value* endpoints) {
  std::vector<std::string> lines;
  if (!endpoints) return lines;
  if (const auto* subsets = summary::array_at(*endpoints, {"subsets"})) {
    for (const auto& s : *subsets) {
      if (const auto* a = summary::array_at(s, {"addresses"})) {
        for (const auto& e : *a) lines.push_back(summary::string_at(e, {"ip"}) + " ready");
      }
      if (const auto* a = summary::array_at(s, {"notReadyAddresses"})) {
        for (const auto& e : *a) lines.push_back(summary::string_at(e, {"ip"}) + " not ready");
      }
    }
  }
  return lines;
}

// The early returns run from least to most known: endpoints not read, then no Service ports, then
// no endpoint ports. The first two skip the check, the third fails it. Null `endpoints` with
// endpointsRead true counts as endpoints without ports and so ends in that failure.
ServiceDiagnosticCheck checkServicePortMapping(const bj::value& service, const bj::value* endpoints,
                                               const std::vector<SelectedPod>& pods, bool endpointsRead) {
  if (!endpointsRead) return ports_outcome("skipped", "Endpoints are unavailable, so target ports cannot be compared.");
  const auto* ports = summary::array_at(service, {"spec", "ports"});
  if (!ports || ports->empty()) return ports_outcome("skipped", "Service declares no ports.");

  // Ports are pooled over all subsets, so a Service port counts as mapped when any one subset
  // offers it, even if others do not.
  std::set<std::int64_t> numbers;
  std::set<std::string, std::less<>> names;
  bool any_port = false;
  if (endpoints) {
    if (const auto* subsets = summary::array_at(*endpoints, {"subsets"})) {
      for (const auto& s : *subsets) {
        if (const auto* list = summary::array_at(s, {"ports"})) {
          for (const auto& p : *list) {
            any_port = true;
            numbers.insert(summary::int_at(p, {"port"}));
            if (auto name = summary::string_at(p, {"name"}); !name.empty()) names.insert(std::move(name));
          }
        }
      }
    }
  }
  if (!any_port) return ports_outcome("fail", "Endpoints register no ports for this Service.");

  bool missed = false;
  std::vector<std::string> lines;
  for (const auto& p : *ports) {
    const auto own_name = summary::string_at(p, {"name"});
    const auto own_number = summary::int_at(p, {"port"});
    const auto* target = summary::field(p, {"targetPort"});
    std::string target_name;
    std::int64_t target_number = 0;
    if (target && target->is_string()) {
      target_name = std::string(target->as_string());
    } else {
      target_number = summary::int_at(p, {"targetPort"});
    }
    // An absent, zero or empty targetPort means the Service port's own number, as Kubernetes
    // defaults it: port 9090 without a target is looked up as 9090.
    if (target_name.empty() && target_number == 0) target_number = own_number;

    bool matched = false;
    std::string target_text;
    if (target_name.empty()) {
      target_text = std::to_string(target_number);
      matched = numbers.count(target_number) > 0;
    } else {
      target_text = target_name;
      // A named target is tried by name first, since endpoint ports carry the Service port's name:
      // port "web" with target "http" matches an endpoint port "web". The target's own name is
      // accepted too. Failing both, the name is resolved through the pods' containers, and that
      // number must be among the endpoint numbers, so "metrics" at containerPort 9090 matches only
      // if 9090 is listed.
      if ((!own_name.empty() && names.count(own_name) > 0) || names.count(target_name) > 0) {
        matched = true;
      } else if (auto found = named_container_port(pods, target_name)) {
        matched = numbers.count(*found) > 0;
      }
    }
    const auto label = own_name.empty() ? std::to_string(own_number) : own_name;
    lines.push_back(label + ": service " + std::to_string(own_number) + " -> target " + target_text +
                    (matched ? " matched" : " has no endpoint port"));
    if (!matched) missed = true;
  }
  // One unmapped port fails the whole check, while the details still hold a line for each Service
  // port, matched or not.
  auto c = check_record(missed ? CheckRecord::ports_unmapped : CheckRecord::ports_mapped);
  c.details = std::move(lines);
  return c;
}

// Counts the policies that select at least one of the pods and, among them, those that leave
// ingress without rules. The second count alone decides between warning and pass.
ServiceDiagnosticCheck network_policy_check(const std::vector<bj::value>& policies,
                                            const std::vector<SelectedPod>& pods) {
  std::int64_t selecting = 0;
  std::int64_t denies = 0;
  std::vector<std::string> lines;
  for (const auto& policy : policies) {
    // An absent podSelector is the empty one, which selects every pod.
    static const bj::value kEverything = bj::object{};
    const auto* selector_value = summary::field(policy, {"spec", "podSelector"});
    auto selector = parse_label_selector(selector_value ? *selector_value : kEverything);
    // A policy whose selector does not parse is neither counted nor listed.
    if (!selector) continue;
    bool selects = false;
    for (const auto& pod : pods) {
      // One matching pod is enough; stopping there keeps a policy from being counted once per pod.
      if (selector_matches(*selector, pod.labels)) {
        selects = true;
        break;
      }
    }
    if (!selects) continue;
    ++selecting;

    const auto* types = summary::array_at(policy, {"spec", "policyTypes"});
    const bool no_types = !types || types->empty();
    const auto* ingress = summary::array_at(policy, {"spec", "ingress"});
    const auto* egress = summary::array_at(policy, {"spec", "egress"});
    const std::size_t ingress_count = ingress ? ingress->size() : 0;
    const std::size_t egress_count = egress ? egress->size() : 0;
    // Without policyTypes, Kubernetes applies a policy to ingress in any case and to egress only
    // if it has egress rules. A policy with no types and one egress rule therefore governs both,
    // and denies all ingress.
    const bool governs_ingress = no_types || holds_text(types, "Ingress");
    const bool governs_egress = holds_text(types, "Egress") || (no_types && egress_count > 0);

    std::vector<std::string> parts;
    if (governs_ingress) {
      if (ingress_count == 0) {
        parts.emplace_back("denies all ingress");
        ++denies;
      } else {
        parts.push_back(std::to_string(ingress_count) + " ingress rule(s)");
      }
    }
    // An egress denial appears in the text but does not raise `denies`, so a policy of type Egress
    // without rules still leaves the check at "pass".
    if (governs_egress) {
      parts.push_back(egress_count == 0 ? std::string("denies all egress")
                                        : std::to_string(egress_count) + " egress rule(s)");
    }
    lines.push_back(summary::string_at(policy, {"metadata", "name"}) + ": " + join(parts, ", "));
  }
  if (selecting == 0) {
    return {"networkpolicy", "NetworkPolicy", "pass", "No NetworkPolicies select the Service pods.", {}};
  }
  auto c = denies == 0
               ? with(CheckRecord::policies_permit, "pass",
                      std::to_string(selecting) + " NetworkPolicy selects the Service pods and permits traffic.")
               : with(CheckRecord::policies_deny, "warning",
                      std::to_string(denies) + " policy rule set(s) deny traffic for the selected pods.");
  c.details = std::move(lines);
  return c;
}

std::string dns_server_address(std::string_view ip) {
  std::string host(ip);
  // A colon occurs in IPv6 literals but not in IPv4 ones; without the brackets the port could not
  // be told from the last group of the address.
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return host + ":53";
}

ServiceDiagnosticCheck dns_lookup_check(const std::string& dnsName, const std::string& ip,
                                        const Result<std::vector<std::string>>& addresses) {
  // A failed lookup is a warning, not a failure, because the record's message says DNS was not
  // verified from this host. The details keep the name, the server and the error text.
  if (!addresses) {
    auto c = check_record(CheckRecord::dns_unreachable);
    c.details = {dnsName, "server " + ip + ": " + addresses.error().text()};
    return c;
  }
  return {"dns", "DNS", "pass", dnsName + " resolved to " + join(*addresses, ", ") + ".", {}};
}

// Reads the first port only and prefers its name to its number; a Service without ports gives an
// empty string.
std::string defaultServiceProbePort(const bj::value& service) {
  const auto* ports = summary::array_at(service, {"spec", "ports"});
  if (!ports || ports->empty()) return {};
  const auto& first = (*ports)[0];
  auto name = summary::string_at(first, {"name"});
  return name.empty() ? std::to_string(summary::int_at(first, {"port"})) : name;
}

// A value means the probe passed and an error means it did not. The order of the tests matters: a
// refusal and the API server's own Status are taken out first, so that any HTTP status left over
// can be read as the service's answer.
Result<std::string> interpretServiceProbe(int status, std::string_view body, const std::optional<Error>& error) {
  // These two statuses are an error whoever sent them, even when the caller passes no error.
  if (status == 401 || status == 403) {
    if (error) return *error;
    return Error("HTTP probe was refused with status " + std::to_string(status));
  }
  // The API server's own failure (no endpoints, a backend it cannot dial)
  // comes as a Status object; it never reached the service.
  if (error && status > 0 && kube::is_status_body(body)) return *error;
  if (!error) {
    if (status <= 0) return "HTTP probe succeeded with " + std::to_string(body.size()) + " response bytes.";
    return "HTTP probe reached the service with status " + std::to_string(status) + " and " +
           std::to_string(body.size()) + " response bytes.";
  }
  // A failure status still proves the service answered: 503 with body "busy" gives a value, while
  // 503 with a Status body has already returned as an error above.
  if (status > 0) return "HTTP probe reached the service and returned status " + std::to_string(status) + ".";
  return *error;
}

// Missing permission or a missing proxy target says nothing about the service's health, so both
// are "skipped", which service_verdict ignores.
std::pair<std::string, std::string> classifyServiceProbeFailure(const Error& error) {
  if (kube::is_forbidden(error)) return {"skipped", "HTTP probe requires services/proxy permission."};
  if (kube::is_not_found(error))
    return {"skipped", "HTTP probe is unavailable through the API server for this service."};
  return {"fail", "HTTP probe failed."};
}

// A fail returns at once, but a warning only sets a flag, since a later check may still fail.
// "pass" and "skipped" change nothing, so an empty list is "Healthy".
std::string service_verdict(const std::vector<ServiceDiagnosticCheck>& checks) {
  bool warning = false;
  for (const auto& c : checks) {
    if (c.status == "fail") return "Failing";
    if (c.status == "warning") warning = true;
  }
  return warning ? "Degraded" : "Healthy";
}

}  // namespace lumavane::cluster::networking
