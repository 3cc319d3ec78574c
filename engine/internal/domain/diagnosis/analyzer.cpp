#include "domain/diagnosis/analyzer.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <string_view>

#include "domain/diagnosis/recommendations.hpp"

namespace lumavane::domain::diagnosis {

namespace detail {

namespace {

constexpr std::size_t kMaxEvents = 12;

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool contains(std::string_view haystack, std::string_view needle) { return haystack.find(needle) != haystack.npos; }

std::string trim(std::string_view s) {
  auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

const Condition* firstCondition(const std::vector<Condition>& conditions, std::string_view type) {
  for (const auto& c : conditions)
    if (c.Type == type) return &c;
  return nullptr;
}

// A pod without the condition counts as not scheduled.
bool conditionTrue(const std::vector<Condition>& conditions, std::string_view type) {
  const auto* c = firstCondition(conditions, type);
  return c && c->Status == "True";
}

std::string conditionMessage(const std::vector<Condition>& conditions, std::string_view type) {
  for (const auto& c : conditions)
    if (c.Type == type && !c.Message.empty()) return c.Message;
  return "";
}

std::string eventMessage(const std::vector<Event>& events, std::string_view reason) {
  for (const auto& e : events)
    if (lower(e.Reason) == lower(reason) && !e.Message.empty()) return e.Message;
  return "";
}

const Probe* firstFailingProbe(const Container& c) {
  for (const auto& p : c.Probes)
    if (p.Status == "fail") return &p;
  return nullptr;
}

// Exit code 137 is any SIGKILL (a liveness probe's, an eviction's, the
// memory limit's); only the reason tells the kernel's out-of-memory kill.
bool isOOM(const Container& c) { return c.LastTerminatedReason == "OOMKilled" || c.StateReason == "OOMKilled"; }

constexpr std::int32_t kKilledExitCode = 137;

bool wasKilled(const Container& c) { return c.ExitCode && *c.ExitCode == kKilledExitCode; }

const Probe* failingProbe(const Container& c, std::string_view kind) {
  for (const auto& p : c.Probes)
    if (p.Kind == kind && p.Status == "fail") return &p;
  return nullptr;
}

std::string lastMessage(const Container& c) {
  if (!c.StateMessage.empty()) return c.StateMessage;
  if (!c.LastTerminatedMessage.empty()) return c.LastTerminatedMessage;
  return c.StateReason;
}

std::string orElse(std::string s, std::string fallback) { return s.empty() ? fallback : s; }

std::string memoryLimit(const Container& c) {
  return c.Limits && !c.Limits->Memory.empty() ? c.Limits->Memory : "not configured";
}

std::optional<Finding> containerIssue(const Container& c) {
  const std::string quotedName = "'" + c.Name + "'";
  if (isOOM(c)) {
    auto message =
        orElse(lastMessage(c), "Container " + quotedName + " exceeded its memory limit and was OOMKilled (exit 137).");
    return Finding{"oom",
                   "critical",
                   "Out Of Memory (OOMKilled)",
                   "Container " + quotedName + " was killed after exceeding its memory limit.",
                   message + " Memory limit: " + memoryLimit(c) + ".",
                   c.Name};
  }
  // Killed after failing its liveness probe: whether it now waits in a
  // crash loop or stays terminated, the probe is the cause.
  if (const auto* liveness = failingProbe(c, "liveness"); liveness && wasKilled(c) && c.State != "Running") {
    return Finding{"probe",
                   "critical",
                   "Liveness Probe Failing",
                   "Container " + quotedName + " was killed (exit code 137) after failing its liveness probe.",
                   orElse(liveness->Message, "liveness probe is failing for container " + quotedName + "."),
                   c.Name};
  }
  const auto reasons = lower(c.StateReason + " " + c.LastTerminatedReason);
  if (contains(reasons, "imagepullbackoff") || contains(reasons, "errimagepull") ||
      contains(reasons, "invalidimagename")) {
    return Finding{"image",
                   "critical",
                   "Image Pull Failure",
                   "Container " + quotedName + " cannot start because its image is unavailable.",
                   orElse(lastMessage(c), "Kubernetes cannot pull image '" + c.Image + "'."),
                   c.Name};
  }
  if (contains(reasons, "createcontainerconfigerror") || contains(reasons, "createcontainererror")) {
    return Finding{"config",
                   "critical",
                   "Container Configuration Error",
                   "Container " + quotedName + " could not be created.",
                   orElse(lastMessage(c),
                          "The kubelet could not create the container because a referenced ConfigMap, Secret, or "
                          "mount is invalid."),
                   c.Name};
  }
  if (contains(reasons, "crashloopbackoff")) {
    return Finding{
        "crash",
        "critical",
        "CrashLoopBackOff",
        "Container " + quotedName + " is crash-looping with " + std::to_string(c.RestartCount) + " restart(s).",
        orElse(lastMessage(c), "Container " + quotedName + " is repeatedly exiting during startup."),
        c.Name};
  }
  if (wasKilled(c) && c.State != "Running") {
    return Finding{"runtime",
                   "critical",
                   "Container Killed",
                   "Container " + quotedName + " was killed (exit code 137).",
                   orElse(lastMessage(c), "Container " + quotedName +
                                              " was stopped with SIGKILL, not for exceeding its memory limit. Check "
                                              "the pod's events for an eviction, a preemption or a failed probe."),
                   c.Name};
  }
  if (c.ExitCode && *c.ExitCode != 0 && c.State != "Running") {
    return Finding{
        "runtime",
        "critical",
        "Container Execution Failure",
        "Container " + quotedName + " terminated with a non-zero exit code.",
        orElse(lastMessage(c), "Container " + quotedName + " exited with code " + std::to_string(*c.ExitCode) + "."),
        c.Name};
  }
  return std::nullopt;
}

std::string yesNo(bool b) { return b ? "true" : "false"; }

std::string orDash(const std::string& s) { return s.empty() ? "—" : s; }

}  // namespace

std::vector<Event> sortedEvents(const std::vector<Event>& events) {
  std::vector<Event> sorted = events;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Event& a, const Event& b) { return a.LastTimestamp > b.LastTimestamp; });
  if (sorted.size() > kMaxEvents) sorted.resize(kMaxEvents);
  return sorted;
}

Finding detectFinding(const std::vector<Container>& containers, const std::vector<Event>& events,
                      const PodSnapshot& pod) {
  if (pod.Phase == "Pending" && !conditionTrue(pod.Conditions, "PodScheduled")) {
    auto cause = conditionMessage(pod.Conditions, "PodScheduled");
    if (cause.empty()) cause = eventMessage(events, "FailedScheduling");
    if (cause.empty()) cause = "The scheduler could not place this pod on a node.";
    return {"scheduling",
            "critical",
            "Pod Cannot Be Scheduled",
            "The pod is Pending because Kubernetes has not assigned it to a node.",
            cause,
            ""};
  }
  for (const auto& c : containers)
    if (auto f = containerIssue(c)) return *f;
  for (const auto& c : containers) {
    // The others start only once it completes.
    if (c.Init && !c.Sidecar && c.State == "Running") {
      return {"pending",
              "warning",
              "Pod Is Initializing",
              "Init container '" + c.Name + "' is still running; the other containers start once it completes.",
              "Initialization is in progress. Check the init container's logs if it does not complete.",
              c.Name};
    }
    if (const auto* p = firstFailingProbe(c)) {
      return {"probe",
              "warning",
              titleCase(p->Kind) + " Probe Failing",
              "Container '" + c.Name + "' is running but Kubernetes reports an unhealthy probe.",
              orElse(p->Message, p->Kind + " probe is failing for container '" + c.Name + "'."),
              c.Name};
    }
    if (c.State == "Running" && !c.Ready) {
      return {"probe",
              "warning",
              "Container Not Ready",
              "Container '" + c.Name + "' is running but is excluded from service traffic.",
              "The container is running, but its readiness condition is false. Check the readiness probe endpoint "
              "and application health.",
              c.Name};
    }
  }
  if (pod.Phase == "Failed") {
    return {"runtime",
            "critical",
            "Pod Failed",
            "The pod reached a terminal Failed phase.",
            "Kubernetes marked the pod as Failed. Inspect the container exit status and the most recent events.",
            ""};
  }
  if (pod.Phase == "Pending") {
    return {"pending",
            "warning",
            "Pod Is Still Starting",
            "The pod has been scheduled but is not ready yet.",
            "Container initialization is still in progress. Check image pulls, volume mounts, and init container "
            "logs if this persists.",
            ""};
  }
  return {"healthy",
          "healthy",
          "No Active Failure Detected",
          "The pod is running and all containers are ready.",
          "No failure indicators were found in pod status, conditions, events, probes, or recent logs.",
          ""};
}

std::string logSignal(const std::vector<Container>& containers) {
  static constexpr std::array<std::string_view, 9> phrases = {"panic:",       "outofmemoryerror",   "out of memory",
                                                              "oomkilled",    "connection refused", "permission denied",
                                                              "no such file", "deadline exceeded",  "fatal error"};
  for (const auto& c : containers) {
    const auto log = lower(c.LogExcerpt);
    for (auto phrase : phrases)
      if (contains(log, phrase)) return "The " + c.LogSource + " logs contain " + quoted(phrase) + ".";
  }
  return "";
}

std::vector<Evidence> buildEvidence(const std::vector<Container>& containers, const std::vector<Event>& events,
                                    bool metricsAvailable, const PodSnapshot& pod, const Finding& finding) {
  std::vector<Evidence> out;
  for (const auto& c : pod.Conditions) {
    std::string status = c.Status == "True"                                      ? "pass"
                         : (c.Type == "PodScheduled" || c.Type == "Initialized") ? "fail"
                                                                                 : "warning";
    std::string detail =
        c.Reason.empty() && c.Message.empty() ? "No condition message." : trim(c.Reason + ": " + c.Message);
    out.push_back({"condition-" + lower(c.Type), c.Type, status, c.Type + "=" + c.Status, {detail}});
  }
  for (const auto& c : containers) {
    Evidence entry{"container-" + c.Name, "Container " + c.Name, "", "", {}};
    if (c.Name == finding.container && finding.severity == "critical") {
      entry.Status = "fail";
    } else if (c.Ready && c.State == "Running" && c.RestartCount == 0) {
      entry.Status = "pass";
    } else {
      entry.Status = "warning";
    }
    entry.Summary = c.State + " · ready=" + yesNo(c.Ready) + " · restarts=" + std::to_string(c.RestartCount);
    if (!c.StateReason.empty()) entry.Details.push_back("reason: " + c.StateReason);
    if (!c.StateMessage.empty()) entry.Details.push_back("message: " + c.StateMessage);
    if (c.ExitCode) entry.Details.push_back("last exit code: " + std::to_string(*c.ExitCode));
    if (!c.LastTerminatedReason.empty()) entry.Details.push_back("last termination: " + c.LastTerminatedReason);
    out.push_back(std::move(entry));

    for (const auto& p : c.Probes) {
      Evidence probe{"probe-" + c.Name + "-" + p.Kind, titleCase(p.Kind) + " probe", p.Status, p.Handler, {}};
      if (!p.Message.empty()) probe.Details.push_back(p.Message);
      out.push_back(std::move(probe));
    }

    if (c.Requests || c.Limits || metricsAvailable) {
      Evidence res{"resources-" + c.Name, "Resources " + c.Name, "", "Requests, limits, and observed usage", {}};
      if (finding.issueType == "oom" && finding.container == c.Name) {
        res.Status = "fail";
      } else {
        res.Status = c.Limits ? "pass" : "warning";
      }
      if (c.Requests)
        res.Details.push_back("requests: CPU " + orDash(c.Requests->CPU) + ", memory " + orDash(c.Requests->Memory));
      if (c.Limits)
        res.Details.push_back("limits: CPU " + orDash(c.Limits->CPU) + ", memory " + orDash(c.Limits->Memory));
      if (metricsAvailable) {
        res.Details.push_back("usage: " + std::to_string(c.CPUUsageMillicores) + "m CPU, " +
                              humanBytes(c.MemoryUsageBytes) + " memory");
      }
      out.push_back(std::move(res));
    }

    if (!c.LogExcerpt.empty() || !c.LogError.empty()) {
      Evidence logs{"logs-" + c.Name, "Logs " + c.Name, "warning", titleCase(c.LogSource) + " logs captured", {}};
      if (!c.LogError.empty()) logs.Details.push_back("log error: " + c.LogError);
      if (!c.LogExcerpt.empty()) {
        for (auto& line : lastLines(c.LogExcerpt, 8)) logs.Details.push_back(std::move(line));
      }
      out.push_back(std::move(logs));
    }
  }
  // An event is tagged by its type: only a Warning says something failed.
  for (const auto& e : events) {
    out.push_back({"event-" + e.Reason + "-" + e.LastTimestamp,
                   e.Reason,
                   e.Type == "Warning" ? "fail" : lower(e.Type),
                   e.Message,
                   {e.LastTimestamp + " · count=" + std::to_string(e.Count)}});
  }
  return out;
}

std::string titleCase(const std::string& s) {
  if (s.empty()) return s;
  std::string out = s;
  out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

std::vector<std::string> lastLines(const std::string& text, std::size_t n) {
  std::vector<std::string> lines;
  std::string_view rest = text;
  auto trimmed = trim(rest);
  rest = trimmed;
  for (;;) {
    auto nl = rest.find('\n');
    lines.emplace_back(rest.substr(0, nl));
    if (nl == rest.npos) break;
    rest.remove_prefix(nl + 1);
  }
  if (lines.size() > n) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(n));
  return lines;
}

std::string humanBytes(std::int64_t n) {
  char buf[64];
  if (n >= (std::int64_t{1} << 30)) {
    std::snprintf(buf, sizeof buf, "%.1f GiB", static_cast<double>(n) / static_cast<double>(std::int64_t{1} << 30));
  } else if (n >= (std::int64_t{1} << 20)) {
    std::snprintf(buf, sizeof buf, "%.1f MiB", static_cast<double>(n) / static_cast<double>(std::int64_t{1} << 20));
  } else if (n < 1024) {
    std::snprintf(buf, sizeof buf, "%lld B", static_cast<long long>(n));
  } else {
    std::snprintf(buf, sizeof buf, "%.1f KiB", static_cast<double>(n) / 1024.0);
  }
  return buf;
}

const Container* containerByName(const std::vector<Container>& containers, const std::string& name) {
  for (const auto& c : containers)
    if (c.Name == name) return &c;
  return nullptr;
}

}  // namespace detail

Result Analyze(const Snapshot& snapshot, std::chrono::system_clock::time_point now) {
  using namespace detail;
  auto events = sortedEvents(snapshot.Events);
  auto finding = detectFinding(snapshot.Containers, events, snapshot.Pod);
  if (auto signal = logSignal(snapshot.Containers); !signal.empty()) finding.rootCause += " " + signal;

  Result r;
  r.ContextName = snapshot.ContextName;
  r.Namespace = snapshot.Pod.Namespace;
  r.PodName = snapshot.Pod.Name;
  r.GeneratedAt = now;
  r.Severity = finding.severity;
  r.IssueType = finding.issueType;
  r.Healthy = finding.issueType == "healthy";
  r.Title = finding.title;
  r.Summary = finding.summary;
  r.RootCause = finding.rootCause;
  r.OwnerKind = snapshot.Pod.OwnerKind;
  r.OwnerName = snapshot.Pod.OwnerName;
  r.NodeName = snapshot.Pod.NodeName;
  r.Conditions = snapshot.Pod.Conditions;
  r.Containers = snapshot.Containers;
  r.Evidence = buildEvidence(snapshot.Containers, events, snapshot.MetricsAvailable, snapshot.Pod, finding);
  r.SuggestedCommands = buildCommands(snapshot.Containers, snapshot.MetricsAvailable, snapshot.Pod, finding);
  r.SuggestedFixes = buildFixes(snapshot.Containers, finding);
  r.Events = std::move(events);
  return r;
}

}  // namespace lumavane::domain::diagnosis
