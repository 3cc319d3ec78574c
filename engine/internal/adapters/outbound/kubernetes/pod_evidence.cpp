/*
 * Turns a pod's JSON, its metrics answer and its events into the values of a diagnosis.
 * containersOf builds the container list by joining spec and status on the name; applyUsage and
 * markFailedProbes then change that list in place, and logReads picks from it by index, so the
 * list must keep its order while those indexes are in use. No state is kept between calls, and
 * input that lacks a part gives empty or absent values instead of an error.
 */
#include "adapters/outbound/kubernetes/pod_evidence.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include <boost/json/parse.hpp>

#include "cluster/summary/fields.hpp"
#include "kube/util/quantity.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::kubernetes::pod_evidence {

namespace bj = boost::json;
using cluster::summary::array_at;
using cluster::summary::bool_at;
using cluster::summary::field;
using cluster::summary::int_at;
using cluster::summary::object_at;
using cluster::summary::optional_int_at;
using cluster::summary::string_at;
using cluster::summary::time_at;

namespace {

// Goes through unsigned char because std::tolower is undefined for negative values, which plain
// char can hold for non-ASCII bytes.
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The result is a view into the caller's text, so it is valid only as long as that text.
std::string_view trim(std::string_view s) {
  auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// The Kubernetes API declares the fields read through this as int32, so narrowing loses nothing
// for a well-formed object.
std::int32_t int32_at(const bj::value& v, std::initializer_list<std::string_view> path) {
  return static_cast<std::int32_t>(int_at(v, path));
}

// A port given as a number or by name.
std::string port_text(const bj::value* port) {
  // A missing port gives no text, so an httpGet probe with only the path /ready reads "HTTP
  // /ready:".
  if (!port) return "";
  if (port->is_string()) return std::string(port->get_string());
  // Boost.JSON's parser uses uint64 only for integers too large for int64, and double for a number
  // with a fraction or exponent: 8080.0 arrives as a double and is cut to 8080.
  if (port->is_int64()) return std::to_string(port->get_int64());
  if (port->is_uint64()) return std::to_string(port->get_uint64());
  if (port->is_double()) return std::to_string(static_cast<std::int64_t>(port->get_double()));
  return "";
}

// Brings equal quantities to one spelling: "0.5" becomes "500m". A string that does not parse is
// kept as written, while a value that is not a string counts as absent.
std::string canonical(const bj::value& quantity) {
  if (!quantity.is_string()) return "";
  auto parsed = kube::Quantity::parse(quantity.get_string());
  return parsed ? parsed->canonical() : std::string(quantity.get_string());
}

// A list that is present holds at least one non-empty figure; the other may be empty, as for
// limits that name only memory.
std::optional<dd::ResourceList> resourceList(const bj::object* quantities) {
  if (!quantities || quantities->empty()) return std::nullopt;
  dd::ResourceList list;
  if (const auto* cpu = quantities->if_contains("cpu")) list.CPU = canonical(*cpu);
  if (const auto* memory = quantities->if_contains("memory")) list.Memory = canonical(*memory);
  if (list.CPU.empty() && list.Memory.empty()) return std::nullopt;
  return list;
}

// `ready` is the container's own flag, used for each of its probes; markFailedProbes may later
// turn a "warning" into "fail".
std::vector<dd::Probe> probesOf(const bj::value& spec, bool ready) {
  std::vector<dd::Probe> probes;
  // The kinds must stay lowercase: markFailedProbes builds its search text from them and compares
  // it with a lowercased message.
  for (auto [kind, member] : {std::pair{"readiness", "readinessProbe"}, std::pair{"liveness", "livenessProbe"},
                              std::pair{"startup", "startupProbe"}}) {
    const auto* probe = field(spec, {member});
    if (!probe || !probe->is_object()) continue;
    dd::Probe p;
    p.Kind = kind;
    p.Configured = true;
    p.Handler = probeHandler(*probe);
    p.InitialDelaySeconds = int32_at(*probe, {"initialDelaySeconds"});
    p.TimeoutSeconds = int32_at(*probe, {"timeoutSeconds"});
    p.PeriodSeconds = int32_at(*probe, {"periodSeconds"});
    p.FailureThreshold = int32_at(*probe, {"failureThreshold"});
    p.SuccessThreshold = int32_at(*probe, {"successThreshold"});
    p.Status = ready ? "pass" : "warning";
    probes.push_back(std::move(p));
  }
  return probes;
}

// Fills the state from the first of running, waiting and terminated that is present. Must run
// before probesOf, which depends on the ready flag set here.
void applyStatus(dd::Container& c, const bj::value& status) {
  c.Ready = bool_at(status, {"ready"});
  c.RestartCount = int32_at(status, {"restartCount"});
  if (object_at(status, {"state", "running"})) {
    c.State = "Running";
  } else if (const auto* w = field(status, {"state", "waiting"}); w && w->is_object()) {
    c.State = "Waiting";
    c.StateReason = string_at(*w, {"reason"});
    c.StateMessage = string_at(*w, {"message"});
  } else if (const auto* t = field(status, {"state", "terminated"}); t && t->is_object()) {
    c.State = "Terminated";
    c.StateReason = string_at(*t, {"reason"});
    c.StateMessage = string_at(*t, {"message"});
    c.ExitCode = static_cast<std::int32_t>(int_at(*t, {"exitCode"}));
  } else {
    c.State = "Unknown";
  }
  if (const auto* last = field(status, {"lastState", "terminated"}); last && last->is_object()) {
    c.LastTerminatedReason = string_at(*last, {"reason"});
    c.LastTerminatedMessage = string_at(*last, {"message"});
    // Asks whether a code is set, not whether it is zero: a container now terminated with 0 after
    // an earlier exit 2 keeps 0, while a waiting one takes the 2.
    if (!c.ExitCode) c.ExitCode = static_cast<std::int32_t>(int_at(*last, {"exitCode"}));
  }
}

// The specs decide what is listed: a container without a status still gets an entry, and a status
// without a spec is ignored.
void appendContainers(std::vector<dd::Container>& out, const bj::array* specs, const bj::array* statuses, bool init) {
  if (!specs) return;
  // Holds pointers into `statuses`, so it must not outlive this call. For a repeated name emplace
  // keeps the first status.
  std::map<std::string, const bj::value*, std::less<>> by_name;
  if (statuses)
    for (const auto& s : *statuses) by_name.emplace(string_at(s, {"name"}), &s);
  for (const auto& spec : *specs) {
    dd::Container c;
    c.Name = string_at(spec, {"name"});
    c.Image = string_at(spec, {"image"});
    c.Init = init;
    // Kubernetes keeps an init container with this policy running beside the app. On an ordinary
    // container the same field does not count.
    c.Sidecar = init && string_at(spec, {"restartPolicy"}) == "Always";
    c.Requests = resourceList(object_at(spec, {"resources", "requests"}));
    c.Limits = resourceList(object_at(spec, {"resources", "limits"}));
    if (auto it = by_name.find(c.Name); it != by_name.end()) {
      applyStatus(c, *it->second);
    } else {
      c.State = "Unknown";
    }
    c.Probes = probesOf(spec, c.Ready);
    out.push_back(std::move(c));
  }
}

}  // namespace

std::string probeHandler(const bj::value& probe) {
  if (const auto* http = field(probe, {"httpGet"}); http && http->is_object()) {
    // HTTP is also the Kubernetes default when a probe names no scheme.
    auto scheme = string_at(*http, {"scheme"});
    return (scheme.empty() ? "HTTP" : scheme) + " " + string_at(*http, {"path"}) + ":" +
           port_text(field(*http, {"port"}));
  }
  if (const auto* tcp = field(probe, {"tcpSocket"}); tcp && tcp->is_object())
    return "TCP " + port_text(field(*tcp, {"port"}));
  if (const auto* exec = field(probe, {"exec"}); exec && exec->is_object()) {
    std::string words;
    if (const auto* command = array_at(*exec, {"command"})) {
      for (const auto& w : *command) {
        // Words are joined without quoting, so the text is for reading and cannot be split back
        // into arguments.
        if (!words.empty()) words += ' ';
        if (w.is_string()) words += w.get_string();
      }
    }
    return "exec " + words;
  }
  if (const auto* grpc = field(probe, {"grpc"}); grpc && grpc->is_object())
    return "gRPC :" + std::to_string(int_at(*grpc, {"port"}));
  return "unknown handler";
}

// Init containers come first, which also gives them first claim on the log slots in logReads.
std::vector<dd::Container> containersOf(const bj::value& pod) {
  std::vector<dd::Container> out;
  appendContainers(out, array_at(pod, {"spec", "initContainers"}), array_at(pod, {"status", "initContainerStatuses"}),
                   true);
  appendContainers(out, array_at(pod, {"spec", "containers"}), array_at(pod, {"status", "containerStatuses"}), false);
  return out;
}

dd::PodSnapshot podOf(const bj::value& pod) {
  dd::PodSnapshot p;
  p.Name = string_at(pod, {"metadata", "name"});
  p.Namespace = string_at(pod, {"metadata", "namespace"});
  p.Phase = string_at(pod, {"status", "phase"});
  p.NodeName = string_at(pod, {"spec", "nodeName"});
  if (const auto* owners = array_at(pod, {"metadata", "ownerReferences"}); owners && !owners->empty()) {
    p.OwnerKind = string_at(owners->front(), {"kind"});
    p.OwnerName = string_at(owners->front(), {"name"});
  }
  // A pod of a ReplicaSet therefore starts with the ReplicaSet as its workload; deploymentOf finds
  // the Deployment above it from the ReplicaSet's own JSON.
  p.WorkloadKind = p.OwnerKind;
  p.WorkloadName = p.OwnerName;
  if (const auto* conditions = array_at(pod, {"status", "conditions"})) {
    for (const auto& c : *conditions) {
      // Initialised by position: type, status, transition time, reason, message. Reordering the
      // struct's members would mix up these strings.
      p.Conditions.push_back({string_at(c, {"type"}), string_at(c, {"status"}),
                              kube::format_rfc3339_local(time_at(c, {"lastTransitionTime"})), string_at(c, {"reason"}),
                              string_at(c, {"message"})});
    }
  }
  return p;
}

std::map<std::string, Usage> usageOf(std::string_view body) {
  std::map<std::string, Usage> usage;
  if (body.empty()) return usage;
  boost::system::error_code ec;
  // The error code overload keeps a malformed body from throwing.
  auto v = bj::parse(body, ec);
  if (ec) return usage;
  const auto* containers = array_at(v, {"containers"});
  if (!containers) return usage;
  for (const auto& c : *containers) {
    if (!c.is_object()) continue;
    Usage u;
    u.cpuMillicores = cluster::summary::milli_quantity(field(c, {"usage", "cpu"}));
    u.memoryBytes = cluster::summary::unit_quantity(field(c, {"usage", "memory"}));
    // For a repeated name the last entry wins.
    usage[string_at(c, {"name"})] = u;
  }
  return usage;
}

void applyUsage(std::vector<dd::Container>& containers, const std::map<std::string, Usage>& usage) {
  // One flag for the whole answer: a container missing from a non-empty answer is still marked
  // available, and its figures stay as they were.
  const bool available = !usage.empty();
  for (auto& c : containers) {
    c.MetricsAvailable = available;
    if (auto it = usage.find(c.Name); it != usage.end()) {
      c.CPUUsageMillicores = it->second.cpuMillicores;
      c.MemoryUsageBytes = it->second.memoryBytes;
    }
  }
}

void markFailedProbes(std::vector<dd::Container>& containers, const std::vector<dd::Event>& events,
                      std::chrono::system_clock::time_point now) {
  // Counts ready containers too, since an event without a field path could be about one of them.
  auto configures = [&](const std::string& kind) {
    return std::count_if(containers.begin(), containers.end(), [&](const dd::Container& c) {
      return std::any_of(c.Probes.begin(), c.Probes.end(), [&](const dd::Probe& p) { return p.Kind == kind; });
    });
  };
  for (auto& c : containers) {
    if (c.Ready) continue;
    // Compared as a whole with the event's path, so "app" does not match "app2", nor a container
    // an init container of the same name.
    const auto path = std::string(c.Init ? "spec.initContainers{" : "spec.containers{") + c.Name + "}";
    for (auto& p : c.Probes) {
      const auto needle = p.Kind + " probe failed";
      const bool only_one = configures(p.Kind) == 1;
      std::optional<std::chrono::system_clock::time_point> newest;
      for (const auto& e : events) {
        if (lower(e.Message).find(needle) == std::string::npos) continue;
        if (e.InvolvedObjectFieldPath.empty() ? !only_one : e.InvolvedObjectFieldPath != path) continue;
        auto seen = kube::parse_rfc3339(e.LastTimestamp);
        // With `now` at 11:00 an event of exactly 10:50 still counts. Events may come in any
        // order: only a strictly newer one overwrites the message, and of two with the same time
        // the first stays.
        if (!seen || *seen < now - kProbeEventAge || (newest && *seen <= *newest)) continue;
        newest = *seen;
        p.Status = "fail";
        p.Message = e.Message;
      }
    }
  }
}

std::string deploymentOf(const bj::value& replicaSet) {
  const auto* owners = array_at(replicaSet, {"metadata", "ownerReferences"});
  if (!owners) return "";
  for (const auto& o : *owners) {
    // All three must hold, so a Deployment of another API group or an owner that is not the
    // controller is passed over.
    if (bool_at(o, {"controller"}) && string_at(o, {"kind"}) == "Deployment" &&
        string_at(o, {"apiVersion"}) == "apps/v1")
      return string_at(o, {"name"});
  }
  return "";
}

std::vector<LogRead> logReads(const std::vector<dd::Container>& containers) {
  std::vector<LogRead> reads;
  // The limit counts chosen reads, so skipped containers use up no slot.
  for (std::size_t i = 0; i < containers.size() && reads.size() < kLogContainers; ++i) {
    const auto& c = containers[i];
    const bool fine = c.Ready && c.RestartCount == 0 && c.State == "Running" && c.LastTerminatedReason.empty();
    // Needed beside `fine` because a completed init container is no longer Running. An unset exit
    // code does not equal 0.
    const bool completed = c.Init && c.State == "Terminated" && c.ExitCode == 0;
    if (fine || completed) continue;
    const bool previous = c.RestartCount > 0 || c.StateReason == "CrashLoopBackOff" || !c.LastTerminatedReason.empty();
    reads.push_back({i, previous});
  }
  return reads;
}

std::string trimLogExcerpt(std::string_view log) {
  auto text = trim(log);
  // The start of the 80th line from the end.
  std::size_t start = 0, lines = 1;
  for (std::size_t i = text.size(); i-- > 0;) {
    if (text[i] != '\n') continue;
    if (++lines > kLogLines) {
      start = i + 1;
      break;
    }
  }
  text.remove_prefix(start);
  // Cuts from the front so that the newest output survives; the excerpt may then begin in the
  // middle of a line.
  if (text.size() > kLogBytes) text.remove_prefix(text.size() - kLogBytes);
  return std::string(text);
}

}  // namespace lumavane::kubernetes::pod_evidence
