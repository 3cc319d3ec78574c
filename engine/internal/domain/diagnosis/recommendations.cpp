/*
 * Turns a finding about a pod into kubectl lines to copy and a fixed list of advice. Both builders
 * branch on the finding's issue type and container name: commands start with three that apply to
 * any pod, then narrow to containers, metrics and the owning workload, while fixes are looked up
 * by issue type alone, with two types reading further evidence. Nothing is executed here and no
 * state survives a call. The text test for scheduling causes decides which scheduling fix leads,
 * and the name and kind tests decide whether a restart line is offered.
 */
#include "domain/diagnosis/recommendations.hpp"

#include <cctype>
#include <set>

namespace lumavane::domain::diagnosis::detail {

namespace {

std::string lower(std::string s) {
  // The cast to unsigned char matters because std::tolower is undefined for negative values, which
  // a plain char can hold for non-ASCII bytes.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Keeps the first of each command text, in order.
class CommandList {
 public:
  void add(std::string label, std::string command, std::string description) {
    // The set takes its own copy of the text before the string is moved into the list below, so
    // the order of these two steps must stay. Duplicates are judged by command text alone; a
    // second entry with another label is dropped.
    if (command.empty() || !seen_.insert(command).second) return;
    list_.push_back({std::move(label), std::move(command), std::move(description)});
  }
  // Callable only on an rvalue, since it empties the list and the object should not be used
  // afterwards.
  std::vector<Command> take() && { return std::move(list_); }

 private:
  std::set<std::string> seen_;
  std::vector<Command> list_;
};

// An object name as the API server accepts it for the owner kinds above
// (a DNS subdomain). Owner references are not checked against it, so a
// name outside it could carry shell syntax into a command meant for pasting.
bool isObjectName(const std::string& name) {
  // The empty check must come first, because front() and back() below are undefined on an empty
  // string.
  if (name.empty() || name.size() > 253) return false;
  // Explicit ASCII ranges keep the test independent of the locale and reject upper case, so "Web"
  // fails while "web-7.v2" passes.
  auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (!alnum(name.front()) || !alnum(name.back())) return false;
  for (char c : name)
    if (!alnum(c) && c != '-' && c != '.') return false;
  return true;
}

}  // namespace

bool placementIsTheCause(const std::string& schedulerMessage) {
  // The phrases below are written in lower case, so the message has to be lowered before it is
  // searched.
  const std::string m = lower(schedulerMessage);
  auto has = [&](const char* s) { return m.find(s) != std::string::npos; };
  const bool placement = has("didn't match pod's node affinity") || has("didn't match node selector") ||
                         has("untolerated taint") || has("didn't match pod affinity") ||
                         has("didn't match pod anti-affinity") || has("didn't match pod topology spread");
  const bool room = has("insufficient") || has("too many pods");
  // A shortage of room outweighs placement. "1 Insufficient memory, 2 node(s) didn't match Pod's
  // node affinity/selector" sets both flags and yields false; a message that matches neither list
  // also yields false.
  return placement && !room;
}

bool supportsRolloutRestart(const std::string& kind) {
  // The comparison is exact and case-sensitive. ReplicaSet and Job fail it, as does the empty kind
  // of a pod without an owner.
  return kind == "Deployment" || kind == "StatefulSet" || kind == "DaemonSet";
}

std::vector<Command> buildCommands(const std::vector<Container>& containers, bool metricsAvailable,
                                   const PodSnapshot& pod, const Finding& finding) {
  const std::string& ns = pod.Namespace;
  const std::string& name = pod.Name;
  CommandList out;
  out.add("Describe pod", "kubectl describe pod -n " + ns + " " + name,
          "Show scheduler, container, probe, and event details.");
  out.add("Pod events",
          "kubectl get events -n " + ns + " --field-selector involvedObject.name=" + name + " --sort-by=.lastTimestamp",
          "List the latest events for this pod.");
  out.add("Pod manifest", "kubectl get pod -n " + ns + " " + name + " -o yaml",
          "Inspect the full live spec and status.");
  for (const auto& c : containers) {
    // A container is skipped only when the finding names another one and this one is ready. With a
    // finding on "app", a ready "proxy" is left out but an unready "sidecar" stays.
    if (!(c.Name == finding.container || !c.Ready || finding.container.empty())) continue;
    const std::string logs = "kubectl logs -n " + ns + " " + name + " -c " + c.Name;
    out.add("Current logs · " + c.Name, logs + " --tail=200", "Read recent container output.");
    // Either sign of an earlier instance is enough: a restart count above zero, or a recorded
    // termination reason even when the count is 0.
    if (c.RestartCount > 0 || !c.LastTerminatedReason.empty()) {
      out.add("Previous logs · " + c.Name, logs + " --previous --tail=200",
              "Inspect logs from the last terminated instance.");
    }
  }
  if (metricsAvailable) {
    out.add("Container usage", "kubectl top pod -n " + ns + " " + name + " --containers",
            "Compare current CPU and memory usage with limits.");
  }
  // Uses the workload rather than the direct owner, so a pod of a ReplicaSet can still get a line
  // for its Deployment. The name check guards the text that is pasted into a shell.
  if (isObjectName(pod.WorkloadName) && finding.issueType != "healthy" && supportsRolloutRestart(pod.WorkloadKind)) {
    out.add("Restart owner after fix",
            "kubectl rollout restart " + lower(pod.WorkloadKind) + "/" + pod.WorkloadName + " -n " + ns,
            "Optional: roll the owning workload after correcting its configuration.");
  }
  return std::move(out).take();
}

// Compares the issue type with literal strings, so a type spelled differently falls through to the
// empty list at the end. The first entry is the leading advice.
std::vector<Fix> buildFixes(const std::vector<Container>& containers, const Finding& finding) {
  const auto& t = finding.issueType;
  if (t == "oom") {
    const auto* c = containerByName(containers, finding.container);
    // Three cases end in "not configured": no container of that name, a container without limits,
    // and limits that leave memory empty. The pointer is tested first because the lookup may find
    // nothing.
    const std::string limit =
        c && c->Limits && !c->Limits->Memory.empty() ? c->Limits->Memory : std::string("not configured");
    return {{"raise-memory-limit", "Increase the memory limit",
             "The current memory limit is " + limit +
                 ". Raise resources.limits.memory or reduce the workload's memory footprint.",
             "critical"},
            {"investigate-memory-growth", "Investigate memory growth",
             "Compare the last log lines with the memory graph and profile the application for leaks or unbounded "
             "caches.",
             "warning"}};
  }
  if (t == "crash") {
    return {{"inspect-crash-logs", "Inspect previous container logs",
             "Use the previous log excerpt and stack trace to identify the startup failure.", "critical"},
            {"check-startup-dependencies", "Check startup dependencies",
             "Confirm environment variables, mounted configuration, database connectivity, and startup probes are "
             "valid.",
             "warning"}};
  }
  if (t == "image") {
    return {{"verify-image", "Verify the image reference",
             "Check the image name, tag, and registry path in the pod template; the tag may be missing or the "
             "registry may be unreachable.",
             "critical"},
            {"verify-pull-secret", "Verify imagePullSecrets",
             "Confirm the referenced registry credentials exist in this namespace and are attached to the workload "
             "service account.",
             "critical"}};
  }
  if (t == "probe") {
    return {{"fix-health-endpoint", "Fix the health endpoint",
             "Verify the readiness endpoint path, port, and status code from inside the pod before changing probe "
             "timings.",
             "warning"},
            {"tune-probe-timing", "Tune probe timing",
             "Increase initialDelaySeconds, timeoutSeconds, or failureThreshold only after confirming the application "
             "is actually healthy.",
             "info"}};
  }
  if (t == "config") {
    return {{"repair-config-reference", "Repair the referenced configuration",
             "Create or correct the missing ConfigMap/Secret keys and volume mounts. Restart the workload after the "
             "fix.",
             "critical"}};
  }
  if (t == "pending") {
    return {{"watch-startup", "Watch pod initialization",
             "Check image pulls, init container logs, and volume provisioning if the pod remains Pending.", "info"}};
  }
  if (t == "runtime") {
    return {{"inspect-exit", "Inspect the exit path",
             "Read the current and previous logs and fix the application or command that is terminating the "
             "container.",
             "critical"}};
  }
  if (t == "scheduling") {
    // The root cause is read as the scheduler's own message. The outcome swaps the order and the
    // severities of the same two fixes, so the likelier cause comes first as critical and the
    // other follows as a warning.
    if (placementIsTheCause(finding.rootCause)) {
      return {{"check-placement-rules", "Check placement rules",
               "No node satisfies the pod's placement: verify nodeSelector, affinity, tolerations and topology "
               "spread constraints against the nodes' labels and taints.",
               "critical"},
              {"check-capacity", "Check node capacity and pressure",
               "Inspect node allocatable resources, taints, and disk/memory pressure; add capacity or reduce pod "
               "requests.",
               "warning"}};
    }
    return {{"check-capacity", "Check node capacity and pressure",
             "Inspect node allocatable resources, taints, and disk/memory pressure; add capacity or reduce pod "
             "requests.",
             "critical"},
            {"check-placement-rules", "Check placement rules",
             "Verify nodeSelector, affinity, tolerations, topology spread constraints, and persistent volume node "
             "affinity.",
             "warning"}};
  }
  // Reached by "healthy" and by any type not handled above.
  return {};
}

}  // namespace lumavane::domain::diagnosis::detail
