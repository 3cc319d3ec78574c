// The diagnosis evidence taken from API objects.

#include "adapters/outbound/kubernetes/pod_evidence.hpp"

#include <cstdlib>

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

#include "kube/util/rfc3339.hpp"

namespace lumavane::kubernetes::pod_evidence {
namespace {

namespace bj = boost::json;

// A pod as the API server writes it: an init container that completed, an
// app container crash-looping, a sidecar without status.
const char* kPod = R"({
  "metadata": {"name": "web-1", "namespace": "shop",
               "ownerReferences": [{"kind": "StatefulSet", "name": "web"}, {"kind": "Node", "name": "x"}]},
  "spec": {
    "nodeName": "node-a",
    "initContainers": [{"name": "migrate", "image": "tools:1",
                        "readinessProbe": {"exec": {"command": ["cat", "/tmp/ok"]}}}],
    "containers": [
      {"name": "app", "image": "app:2",
       "resources": {"requests": {"cpu": "0.5", "memory": "1.5Gi"}, "limits": {"memory": "2Gi"}},
       "readinessProbe": {"httpGet": {"path": "/ready", "port": "http"}, "periodSeconds": 5, "failureThreshold": 3},
       "livenessProbe": {"tcpSocket": {"port": 8080}, "initialDelaySeconds": 10, "timeoutSeconds": 2},
       "startupProbe": {"grpc": {"port": 9000}, "successThreshold": 1}},
      {"name": "sidecar", "image": "proxy:1", "resources": {"requests": {}, "limits": {"nvidia.com/gpu": "1"}},
       "livenessProbe": {"httpGet": {"scheme": "HTTPS", "path": "/live", "port": 8443}}}
    ]
  },
  "status": {
    "phase": "Running",
    "conditions": [
      {"type": "Ready", "status": "False", "reason": "ContainersNotReady", "lastTransitionTime": "2024-03-01T10:00:00Z"},
      {"type": "PodScheduled", "status": "True"}
    ],
    "initContainerStatuses": [{"name": "migrate", "ready": true, "restartCount": 0,
                               "state": {"terminated": {"exitCode": 0, "reason": "Completed"}}}],
    "containerStatuses": [{"name": "app", "ready": false, "restartCount": 4,
                           "state": {"waiting": {"reason": "CrashLoopBackOff", "message": "back-off 40s"}},
                           "lastState": {"terminated": {"exitCode": 2, "reason": "Error", "message": "bad flag"}}}]
  }
})";

// The three containers of kPod cover a terminated state, a waiting state with an earlier
// termination, and no status at all. The indexes used below also check the order, init container
// first.
TEST(PodEvidence, ContainersInitFirstWithStatusesResourcesAndProbes) {
  auto containers = containersOf(bj::parse(kPod));
  ASSERT_EQ(containers.size(), 3u);

  const auto& init = containers[0];
  EXPECT_EQ(init.Name, "migrate");
  EXPECT_TRUE(init.Init);
  EXPECT_FALSE(init.Sidecar);
  EXPECT_EQ(init.State, "Terminated");
  EXPECT_EQ(init.StateReason, "Completed");
  // Compared as an optional, so a reported 0 is told apart from no exit code.
  EXPECT_EQ(init.ExitCode, std::optional<std::int32_t>(0));
  EXPECT_TRUE(init.Ready);
  ASSERT_EQ(init.Probes.size(), 1u);
  EXPECT_EQ(init.Probes[0].Handler, "exec cat /tmp/ok");
  // The probe passes although the container has ended, because only the status' ready flag
  // decides.
  EXPECT_EQ(init.Probes[0].Status, "pass");

  const auto& app = containers[1];
  EXPECT_EQ(app.Image, "app:2");
  EXPECT_FALSE(app.Init);
  EXPECT_EQ(app.State, "Waiting");
  EXPECT_EQ(app.StateReason, "CrashLoopBackOff");
  EXPECT_EQ(app.StateMessage, "back-off 40s");
  EXPECT_EQ(app.RestartCount, 4);
  // The last termination's exit code, since the current state has none.
  EXPECT_EQ(app.ExitCode, std::optional<std::int32_t>(2));
  EXPECT_EQ(app.LastTerminatedReason, "Error");
  EXPECT_EQ(app.LastTerminatedMessage, "bad flag");
  ASSERT_TRUE(app.Requests);
  // The spec says "0.5" and "1.5Gi". Half a core is 500m, and 1.5 × 1024 gives 1536Mi, the largest
  // unit that keeps the number whole.
  EXPECT_EQ(app.Requests->CPU, "500m");
  EXPECT_EQ(app.Requests->Memory, "1536Mi");
  ASSERT_TRUE(app.Limits);
  // Limits that name only memory still make a list, with the cpu left empty.
  EXPECT_EQ(app.Limits->CPU, "");
  EXPECT_EQ(app.Limits->Memory, "2Gi");
  ASSERT_EQ(app.Probes.size(), 3u);
  struct Want {
    const char* kind;
    const char* handler;
  } want[] = {{"readiness", "HTTP /ready:http"}, {"liveness", "TCP 8080"}, {"startup", "gRPC :9000"}};
  // The order is the fixed one of probesOf. All three read "warning" because the app is not ready
  // and no events have been applied yet.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(app.Probes[i].Kind, want[i].kind);
    EXPECT_EQ(app.Probes[i].Handler, want[i].handler);
    EXPECT_TRUE(app.Probes[i].Configured);
    EXPECT_EQ(app.Probes[i].Status, "warning");
  }
  EXPECT_EQ(app.Probes[0].PeriodSeconds, 5);
  EXPECT_EQ(app.Probes[0].FailureThreshold, 3);
  EXPECT_EQ(app.Probes[1].InitialDelaySeconds, 10);
  EXPECT_EQ(app.Probes[1].TimeoutSeconds, 2);
  EXPECT_EQ(app.Probes[2].SuccessThreshold, 1);

  // Despite its name this one is listed under the ordinary containers. It stands for a container
  // that the status does not mention yet, so its fields keep their defaults.
  const auto& sidecar = containers[2];
  EXPECT_EQ(sidecar.State, "Unknown");
  EXPECT_FALSE(sidecar.Ready);
  EXPECT_EQ(sidecar.RestartCount, 0);
  EXPECT_FALSE(sidecar.ExitCode);
  // Neither an empty map nor one without cpu and memory is a resource list.
  EXPECT_FALSE(sidecar.Requests);
  EXPECT_FALSE(sidecar.Limits);
  // The only probe here with a scheme of its own; the app's readiness probe shows the HTTP
  // fallback.
  EXPECT_EQ(sidecar.Probes[0].Handler, "HTTPS /live:8443");
}

// Both halves of the rule are needed: migrate is an init container without the policy, and app has
// the policy but is no init container. The pod has no status either, so the missing status arrays
// are covered too.
TEST(PodEvidence, AnInitContainerThatRestartsAlwaysIsASidecar) {
  auto containers = containersOf(bj::parse(R"({"spec":{
    "initContainers":[{"name":"mesh","restartPolicy":"Always"},{"name":"migrate"}],
    "containers":[{"name":"app","restartPolicy":"Always"}]}})"));
  ASSERT_EQ(containers.size(), 3u);
  EXPECT_TRUE(containers[0].Init && containers[0].Sidecar);
  EXPECT_TRUE(containers[1].Init && !containers[1].Sidecar);
  EXPECT_FALSE(containers[2].Init || containers[2].Sidecar);
}

// Settings such as the period do not make a handler, so the text falls through to the last return.
TEST(PodEvidence, ProbeHandlerWithoutAnyKnownHandler) {
  EXPECT_EQ(probeHandler(bj::parse(R"({"periodSeconds": 3})")), "unknown handler");
}

// kPod has two owners, and the Node in second place must not show up in the result.
TEST(PodEvidence, PodFactsTheFirstOwnerAndConditions) {
  auto p = podOf(bj::parse(kPod));
  EXPECT_EQ(p.Name, "web-1");
  EXPECT_EQ(p.Namespace, "shop");
  EXPECT_EQ(p.Phase, "Running");
  EXPECT_EQ(p.NodeName, "node-a");
  EXPECT_EQ(p.OwnerKind, "StatefulSet");
  EXPECT_EQ(p.OwnerName, "web");
  // Until a ReplicaSet's Deployment is looked up, the owner is what rolls.
  EXPECT_EQ(p.WorkloadKind, "StatefulSet");
  EXPECT_EQ(p.WorkloadName, "web");
  ASSERT_EQ(p.Conditions.size(), 2u);
  EXPECT_EQ(p.Conditions[0].Type, "Ready");
  EXPECT_EQ(p.Conditions[0].Status, "False");
  EXPECT_EQ(p.Conditions[0].Reason, "ContainersNotReady");
  EXPECT_FALSE(p.Conditions[0].LastTransitionTime.empty());
  // PodScheduled has no lastTransitionTime, and a missing time is written as this zero time, not
  // as an empty string.
  EXPECT_EQ(p.Conditions[1].LastTransitionTime, "0001-01-01T00:00:00Z");
  // A pod without owners, spec and status must still be readable.
  EXPECT_EQ(podOf(bj::parse(R"({"metadata":{"name":"x"}})")).OwnerKind, "");
}

// Three entries give two names because "odd" appears twice. Its first cpu, "lots", is no quantity,
// yet it does not spoil the rest of the answer.
TEST(PodEvidence, UsageOfAMetricsAnswer) {
  auto usage = usageOf(R"({"containers":[{"name":"app","usage":{"cpu":"1500001n","memory":"1536Ki"}},
                                          {"name":"odd","usage":{"cpu":"lots","memory":"2"}},
                                          {"name":"odd","usage":{"cpu":"2m","memory":"3"}}]})");
  ASSERT_EQ(usage.size(), 2u);
  // 1500001n is 1.500001 millicores.
  EXPECT_EQ(usage["app"].cpuMillicores, 2);  // rounded up
  // 1536 × 1024 bytes.
  EXPECT_EQ(usage["app"].memoryBytes, 1572864);
  EXPECT_EQ(usage["odd"].cpuMillicores, 2);  // the later entry replaces the earlier
  // An empty body, a parse error and an answer without a container list each return early, while
  // an empty list runs through the loop without adding anything.
  for (const char* body : {"", "not json", R"({"kind":"Status"})", R"({"containers":[]})"})
    EXPECT_TRUE(usageOf(body).empty()) << body;

  // Of the pod's containers migrate, app and sidecar only app has usage, yet all three get the
  // flag, which speaks for the answer as a whole.
  auto containers = containersOf(bj::parse(kPod));
  applyUsage(containers, usage);
  for (const auto& c : containers) EXPECT_TRUE(c.MetricsAvailable) << c.Name;
  EXPECT_EQ(containers[1].CPUUsageMillicores, 2);
  EXPECT_EQ(containers[2].CPUUsageMillicores, 0);  // missing from the answer
  // An empty map clears the flag only; figures set by the call before are left alone.
  applyUsage(containers, {});
  EXPECT_FALSE(containers[0].MetricsAvailable);
}

// With `now` fixed at 11:00 the cutoff is 10:50, so events of 10:51 and later count and the one of
// 10:10 does not. Cases differ in readiness, field path and time, and the last one puts the newest
// matching event first to show that the result does not depend on their order.
TEST(PodEvidence, AProbeFailsOnlyForANotReadyContainerWithARecentEventAboutIt) {
  const auto now = *kube::parse_rfc3339("2026-01-01T11:00:00Z");
  // Gives each container the same two probes, with the status containersOf would have set.
  // Readiness must stay first because the checks below look at Probes[0].
  auto container = [](const std::string& name, bool ready, bool init = false) {
    dd::Container c;
    c.Name = name;
    c.Ready = ready;
    c.Init = init;
    c.State = "Running";
    for (const char* kind : {"readiness", "liveness"}) {
      dd::Probe p;
      p.Kind = kind;
      p.Status = ready ? "pass" : "warning";
      c.Probes.push_back(p);
    }
    return c;
  };
  // The reason is filled in for realism only; markFailedProbes goes by message, time and field
  // path.
  auto event = [](const std::string& path, const std::string& at, const std::string& message) {
    dd::Event e;
    e.Reason = "Unhealthy";
    e.Message = message;
    e.LastTimestamp = at;
    e.InvolvedObjectFieldPath = path;
    return e;
  };
  // Starts with a capital, so a match depends on the lowercasing, and the probe must carry the
  // message in its original case.
  const std::string failed = "Readiness probe failed: HTTP probe failed with statuscode: 503";
  struct Case {
    const char* label;
    std::vector<dd::Container> containers;
    std::vector<dd::Event> events;
    // Per container: the readiness probe's status and message.
    std::vector<std::pair<std::string, std::string>> want;
  } cases[] = {
      {"a ready container keeps its probe whatever the events",
       {container("app", true)},
       {event("spec.containers{app}", "2026-01-01T10:59:00Z", failed)},
       {{"pass", ""}}},
      {"not ready, about it and recent",
       {container("app", false)},
       {event("spec.containers{app}", "2026-01-01T10:55:00+00:00", failed)},
       {{"fail", failed}}},
      {"an event of an hour ago tells of an earlier failure",
       {container("app", false)},
       {event("spec.containers{app}", "2026-01-01T10:10:00Z", failed)},
       {{"warning", ""}}},
      {"an event about the other container",
       {container("app", false), container("proxy", false)},
       {event("spec.containers{proxy}", "2026-01-01T10:59:00Z", failed)},
       {{"warning", ""}, {"fail", failed}}},
      {"an init container's path names the init container only",
       {container("app", false, true), container("app2", false)},
       {event("spec.initContainers{app}", "2026-01-01T10:59:00Z", failed)},
       {{"fail", failed}, {"warning", ""}}},
      {"a container path does not name the init container of that name",
       {container("app", false, true)},
       {event("spec.containers{app}", "2026-01-01T10:59:00Z", failed)},
       {{"warning", ""}}},
      {"no field path: the one container with that probe",
       {container("app", false)},
       {event("", "2026-01-01T10:59:00Z", failed)},
       {{"fail", failed}}},
      {"no field path and two containers with that probe: neither",
       {container("app", false), container("proxy", true)},
       {event("", "2026-01-01T10:59:00Z", failed)},
       {{"warning", ""}, {"pass", ""}}},
      {"the newest of the matching events, in any case",
       {container("app", false)},
       {event("spec.containers{app}", "2026-01-01T10:58:00Z", "readiness probe failed: newest"),
        event("spec.containers{app}", "2026-01-01T10:51:00Z", "Readiness probe failed: older"),
        event("spec.containers{app}", "2026-01-01T10:59:30Z", "Liveness probe failed: other kind"),
        event("spec.containers{app}", "not a time", "Readiness probe failed: no time")},
       {{"fail", "readiness probe failed: newest"}}},
  };
  // Taken by non-const reference because markFailedProbes changes the containers in place.
  for (auto& c : cases) {
    markFailedProbes(c.containers, c.events, now);
    // Stops here on a mismatch, since the loop indexes both lists.
    ASSERT_EQ(c.containers.size(), c.want.size()) << c.label;
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(c.containers[i].Probes[0].Status, c.want[i].first) << c.label << " " << i;
      EXPECT_EQ(c.containers[i].Probes[0].Message, c.want[i].second) << c.label << " " << i;
    }
  }
}

// Only the first case meets every condition. Each of the next three breaks at least one: no
// controller flag, a foreign API group, and another kind as well as another group.
TEST(PodEvidence, TheDeploymentControllingAReplicaSet) {
  struct Case {
    const char* owners;
    const char* want;
  } cases[] = {
      {R"([{"apiVersion":"apps/v1","kind":"Deployment","name":"web","controller":true}])", "web"},
      {R"([{"apiVersion":"apps/v1","kind":"Deployment","name":"web"}])", ""},
      {R"([{"apiVersion":"example.io/v1","kind":"Deployment","name":"web","controller":true}])", ""},
      {R"([{"apiVersion":"argoproj.io/v1alpha1","kind":"Rollout","name":"web","controller":true}])", ""},
      {"[]", ""},
  };
  for (const auto& c : cases) {
    // The owners text is spliced in as a JSON array; the two closing braces end the metadata and
    // the object.
    auto rs = bj::parse(std::string(R"({"metadata":{"name":"web-7d9","ownerReferences":)") + c.owners + "}}");
    EXPECT_EQ(deploymentOf(rs), c.want) << c.owners;
  }
  // Here the member is missing altogether, which takes another path than the empty array above.
  EXPECT_EQ(deploymentOf(bj::parse(R"({"metadata":{"name":"bare"}})")), "");
}

// Each expected pair is an index into the case's own container list and whether the previous
// instance's log is wanted. With the first container skipped, the result therefore starts at index
// 1, not 0.
TEST(PodEvidence, LogsOfAtMostTwoContainersThatNeedThem) {
  // Leaves Init false and the exit code unset, so these containers can only be skipped by being
  // ready, running and never restarted.
  auto c = [](const std::string& name, bool ready, int restarts, const std::string& state,
              const std::string& reason = "", const std::string& last = "") {
    dd::Container x;
    x.Name = name;
    x.Ready = ready;
    x.RestartCount = restarts;
    x.State = state;
    x.StateReason = reason;
    x.LastTerminatedReason = last;
    return x;
  };
  // Exit 0 gives a completed init container that needs no log; another code gives a failed one,
  // which does. Neither has restarted, so the failed one asks for the current log.
  auto init = [&](const std::string& name, int exit) {
    auto x = c(name, exit == 0, 0, "Terminated", exit == 0 ? "Completed" : "Error");
    x.Init = true;
    x.ExitCode = exit;
    return x;
  };
  struct Case {
    const char* label;
    std::vector<dd::Container> containers;
    std::vector<std::pair<std::size_t, bool>> want;
  } cases[] = {
      {"three crash loops: the first two",
       {c("init", false, 3, "Waiting", "CrashLoopBackOff"), c("a", false, 3, "Waiting", "CrashLoopBackOff"),
        c("b", false, 3, "Waiting", "CrashLoopBackOff")},
       {{0, true}, {1, true}}},
      {"fine containers are skipped", {c("ok", true, 0, "Running"), c("restarted", true, 1, "Running")}, {{1, true}}},
      {"a crash loop without restarts asks for the previous log",
       {c("a", false, 0, "Waiting", "CrashLoopBackOff")},
       {{0, true}}},
      {"a last termination asks for the previous log", {c("a", true, 0, "Running", "", "OOMKilled")}, {{0, true}}},
      {"not ready and never restarted: the current log", {c("a", false, 0, "Waiting", "ErrImagePull")}, {{0, false}}},
      {"a ready container not running", {c("a", true, 0, "Terminated", "Completed")}, {{0, false}}},
      {"completed init containers leave both slots to the crash loop",
       {init("one", 0), init("two", 0), c("app", false, 6, "Waiting", "CrashLoopBackOff", "Error")},
       {{2, true}}},
      {"an init container that failed needs its log", {init("one", 1)}, {{0, false}}},
  };
  for (const auto& cs : cases) {
    std::vector<std::pair<std::size_t, bool>> got;
    // Copied into pairs because LogRead defines no comparison for EXPECT_EQ to use.
    for (const auto& r : logReads(cs.containers)) got.emplace_back(r.container, r.previous);
    EXPECT_EQ(got, cs.want) << cs.label;
  }
}

// Checks the two limits one at a time: first many short lines, where only the line limit bites,
// then exactly 80 long ones, where only the byte limit does.
TEST(PodEvidence, LogExcerptKeepsTheLastEightyLinesAndTwelveThousandBytes) {
  std::string short_lines;
  for (int i = 1; i <= 100; ++i) short_lines += "line " + std::to_string(i) + "\n";
  // The added blank lines must be trimmed before counting, or they would take up places among the
  // 80. Of 100 lines the first 20 go.
  auto kept = trimLogExcerpt("\n\n" + short_lines + "\n");
  EXPECT_TRUE(kept.starts_with("line 21\n")) << kept.substr(0, 20);
  EXPECT_TRUE(kept.ends_with("\nline 100"));
  // 80 lines have 79 newlines between them, as the final one is trimmed.
  EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 79);

  std::string long_lines;
  // Each line is 199 letters and a newline, so 80 lines make 16000 bytes. The letter changes from
  // line to line, so an excerpt taken from the wrong place would differ.
  for (int i = 0; i < 80; ++i) long_lines += std::string(199, static_cast<char>('a' + i % 26)) + "\n";
  kept = trimLogExcerpt(long_lines);
  EXPECT_EQ(kept.size(), 12000u);
  // The extra 1 is the final newline that trimming removes: the excerpt starts at 16000 - 1 -
  // 12000 = 3999, inside a line.
  EXPECT_EQ(kept, long_lines.substr(long_lines.size() - 1 - 12000, 12000));

  // Text of nothing but whitespace trims to nothing, so neither limit has anything to cut.
  EXPECT_EQ(trimLogExcerpt(" \n\t"), "");
  // A single line without a newline comes back whole.
  EXPECT_EQ(trimLogExcerpt("only"), "only");
}

}  // namespace
}  // namespace lumavane::kubernetes::pod_evidence
