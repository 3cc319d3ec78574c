/*
 * Decides whether a pod row is failing and sorts it into one health class. A protobuf pod is first
 * reduced by podHealthRow to the members the rule reads, then judged by the same isPodFailing that
 * takes a full row, so both routes share one set of tests. Those tests run in a fixed order:
 * failing status, ready counts, container reasons, then the calm statuses as the last word.
 * podHealthClass asks for failure first and looks at the plain status only afterwards. Nothing
 * here keeps state between calls.
 */
#include "cluster/summary/pod_health.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include <fmt/format.h>

namespace lumavane::cluster::summary {

namespace {

// An exact, case-sensitive match, so the lists below must spell each reason as Kubernetes reports
// it.
template <std::size_t N>
bool among(const std::array<std::string_view, N>& set, const std::string& s) {
  return std::find(set.begin(), set.end(), s) != set.end();
}

constexpr std::array<std::string_view, 11> failing_statuses{"CrashLoopBackOff",
                                                            "ImagePullBackOff",
                                                            "ErrImagePull",
                                                            "Error",
                                                            "Failed",
                                                            "Evicted",
                                                            "OOMKilled",
                                                            "ContainerCannotRun",
                                                            "CreateContainerConfigError",
                                                            "CreateContainerError",
                                                            "InvalidImageName"};
constexpr std::array<std::string_view, 8> failing_state_reasons{
    "CrashLoopBackOff",           "ImagePullBackOff",     "ErrImagePull", "OOMKilled",
    "CreateContainerConfigError", "CreateContainerError", "Error",        "ContainerCannotRun"};
constexpr std::array<std::string_view, 6> failing_waiting_reasons{"CrashLoopBackOff",     "ImagePullBackOff",
                                                                  "ErrImagePull",         "CreateContainerConfigError",
                                                                  "CreateContainerError", "ContainerCannotRun"};
// These statuses are also in calm_statuses; a starting status missing there would be judged
// failing at the end of isPodFailing before podHealthClass could call it pending.
constexpr std::array<std::string_view, 3> starting_statuses{"Pending", "ContainerCreating", "PodInitializing"};
constexpr std::array<std::string_view, 7> calm_statuses{
    "Running", "Completed", "Pending", "Succeeded", "ContainerCreating", "PodInitializing", "Terminating"};

// The defaults of one of one are what ready_counts returns for an empty text, so a row without
// counts passes as fully ready.
struct ReadyCounts {
  int r = 1;
  int t = 1;
};

// "r/t"; an empty text counts as one of one, a part that is no number as 0.
ReadyCounts ready_counts(const std::string& ready) {
  if (ready.empty()) return {};
  // One character that is not a digit makes the whole part 0, and so does an empty part: "2/3"
  // gives 2 and 3, "x/3" gives 0 and 3.
  auto number = [](std::string_view s) {
    int n = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return 0;
      n = n * 10 + (c - '0');
    }
    return n;
  };
  const auto slash = ready.find('/');
  const std::string_view text(ready);
  // A total of 0 switches off both ready-count rules in isPodFailing, leaving the decision to the
  // containers and the status.
  if (slash == std::string::npos) return {number(text), 0};
  return {number(text.substr(0, slash)), number(text.substr(slash + 1))};
}

bool troubled(const ContainerInfo& c) { return !c.ready || c.state != "Running"; }
// A missing exit code is not a failure; the optional is tested before it is read.
bool non_zero(const std::optional<std::int32_t>& code) { return code && *code != 0; }

// A container that ended for a failure: the rules that name a critical issue
// and are not already among the failing reasons above.
bool oom_after_end(const ContainerInfo& c) { return c.state == "Terminated" && c.lastTerminatedReason == "OOMKilled"; }

}  // namespace

bool isPodFailing(const PodSummary& pod) {
  if (among(failing_statuses, pod.status)) return true;
  const auto counts = ready_counts(pod.ready);
  const bool all_ready = counts.t > 0 && counts.r == counts.t;
  // This return comes before the container loop, so a fully ready running pod is healthy whatever
  // an earlier run of its containers ended with.
  if (pod.status == "Running" && all_ready) return false;
  // With status "Running", "0/2" fails here, while "1/2" goes on to the containers and fails only
  // if one of them shows a failure.
  if (pod.status == "Running" && counts.t > 0 && counts.r == 0) return true;
  for (const auto& c : pod.containers) {
    if (!troubled(c)) continue;
    if (among(failing_state_reasons, c.stateReason) || among(failing_waiting_reasons, c.waitingReason) ||
        (c.state == "Terminated" && non_zero(c.exitCode)))
      return true;
  }
  // While the pod is starting, an earlier out-of-memory kill alone does not make it failing.
  if (!among(starting_statuses, pod.status)) {
    for (const auto& c : pod.containers) {
      if (troubled(c) && oom_after_end(c)) return true;
    }
  }
  // A status outside the calm list counts as failing even when no container explains it, for
  // example the phase "Unknown".
  return !among(calm_statuses, pod.status);
}

PodSummary podHealthRow(const kube::pb::Pod& pod) {
  PodSummary s;
  s.name = pod.metadata().name();
  s.ns = pod.metadata().namespace_();
  s.nodeName = pod.spec().nodename();
  int ready = 0;
  std::int64_t restarts = 0;
  for (const auto& st : pod.status().containerstatuses()) {
    ContainerInfo c;
    c.name = st.name();
    c.ready = st.ready();
    c.restartCount = st.restartcount();
    const auto& state = st.state();
    if (state.has_running()) {
      c.state = "Running";
    } else if (state.has_waiting()) {
      c.state = "Waiting";
      // Both fields get the reason, as in the full row, because isPodFailing checks them against
      // separate lists.
      c.stateReason = c.waitingReason = state.waiting().reason();
    } else if (state.has_terminated()) {
      c.state = "Terminated";
      c.stateReason = state.terminated().reason();
    } else {
      c.state = "Unknown";
    }
    // These two fields describe the previous run, from lastState, while state and stateReason
    // describe the current one.
    if (st.laststate().has_terminated()) {
      c.exitCode = st.laststate().terminated().exitcode();
      c.lastTerminatedReason = st.laststate().terminated().reason();
    }
    if (c.ready) ++ready;
    restarts += c.restartCount;
    s.containers.push_back(std::move(c));
  }
  // The same function names the status of the full row; a different derivation here could class
  // one pod two ways.
  s.status = podDisplayStatus(pod);
  // The total comes from the spec, not from the statuses, so a container that has no status yet
  // still counts as not ready.
  s.ready = fmt::format("{}/{}", ready, pod.spec().containers_size());
  // The sum is kept in 64 bits so that adding several large counts cannot overflow before it is
  // capped.
  s.restarts = static_cast<std::int32_t>(std::min<std::int64_t>(restarts, INT32_MAX));
  return s;
}

bool isPodFailing(const kube::pb::Pod& pod) { return isPodFailing(podHealthRow(pod)); }

PodHealthClass podHealthClass(const PodSummary& pod) {
  // Failure is tested first because a pod with status "Running" and ready "0/1" must count as
  // failing, not as running.
  if (isPodFailing(pod)) return PodHealthClass::failing;
  if (pod.status == "Running") return PodHealthClass::running;
  return among(starting_statuses, pod.status) ? PodHealthClass::pending : PodHealthClass::other;
}

UnhealthyPod unhealthyPodOf(const PodSummary& row) {
  return {row.name, row.ns, row.status, row.ready, row.restarts, row.nodeName};
}

}  // namespace lumavane::cluster::summary
