#include "domain/diagnosis/analyzer.hpp"

#include <gtest/gtest.h>

namespace lumavane::domain::diagnosis {
namespace {

using namespace detail;

Container running(const std::string& name) {
  Container c;
  c.Name = name;
  c.Image = "registry.example/" + name + ":1";
  c.Ready = true;
  c.State = "Running";
  return c;
}

Container waiting(const std::string& name, const std::string& reason, const std::string& message = "") {
  Container c = running(name);
  c.Ready = false;
  c.State = "Waiting";
  c.StateReason = reason;
  c.StateMessage = message;
  return c;
}

PodSnapshot pod(const std::string& phase, std::vector<Condition> conditions = {}) {
  return {"web-1", "shop", phase, "node-a", std::move(conditions), "ReplicaSet", "web-7d9"};
}

Condition scheduled(const std::string& status, const std::string& message = "") {
  return {"PodScheduled", status, "2024-03-01T10:00:00Z", status == "True" ? "" : "Unschedulable", message};
}

Event event(const std::string& reason, const std::string& message, const std::string& at,
            const std::string& type = "Warning") {
  Event e;
  e.Type = type;
  e.Reason = reason;
  e.Message = message;
  e.Count = 1;
  e.LastTimestamp = at;
  return e;
}

TEST(DetectFinding, RulesInOrderWithTheirTexts) {
  auto oom_last = running("app");
  oom_last.LastTerminatedReason = "OOMKilled";
  oom_last.Limits = ResourceList{"500m", "256Mi"};
  auto exit137 = running("app");
  exit137.ExitCode = 137;
  exit137.LastTerminatedReason = "Error";
  auto killed = exit137;
  killed.State = "Terminated";
  killed.Ready = false;
  killed.StateReason = "Error";
  const Probe liveness_failed{"liveness",
                              true,
                              "HTTP /healthz:8080",
                              0,
                              1,
                              10,
                              3,
                              1,
                              "fail",
                              "Liveness probe failed: Get \"http://10.0.0.5:8080/healthz\": context deadline exceeded"};
  auto liveness_loop = waiting("app", "CrashLoopBackOff", "back-off 20s restarting failed container=app");
  liveness_loop.ExitCode = 137;
  liveness_loop.LastTerminatedReason = "Error";
  liveness_loop.RestartCount = 2;
  liveness_loop.Probes = {liveness_failed};
  auto killed_loop = liveness_loop;
  killed_loop.Probes = {};
  auto oom_state = killed;
  oom_state.StateReason = "OOMKilled";
  oom_state.StateMessage = "";
  auto init_running = running("migrate");
  init_running.Init = true;
  init_running.Ready = false;
  auto sidecar_unready = init_running;
  sidecar_unready.Name = "mesh";
  sidecar_unready.Sidecar = true;
  auto init_done = running("migrate");
  init_done.Init = true;
  init_done.State = "Terminated";
  init_done.StateReason = "Completed";
  init_done.ExitCode = 0;
  auto crash = waiting("app", "CrashLoopBackOff");
  crash.LastTerminatedReason = "Error";
  crash.RestartCount = 4;
  auto crash_msg = waiting("app", "CrashLoopBackOff", "back-off 40s restarting failed container");
  auto running_exit1 = running("app");
  running_exit1.ExitCode = 1;
  auto terminated = running("app");
  terminated.State = "Terminated";
  terminated.Ready = false;
  terminated.StateReason = "Error";
  terminated.ExitCode = 1;
  auto terminated_bare = terminated;
  terminated_bare.StateReason = "";
  auto probe_failing = running("app");
  probe_failing.Probes = {{"liveness", true, "HTTP /healthz:8080", 0, 1, 10, 3, 1, "fail",
                           "Liveness probe failed: HTTP probe failed with statuscode: 500"}};
  auto probe_bare = running("app");
  probe_bare.Probes = {{"readiness", true, "TCP 80", 0, 1, 10, 3, 1, "fail", ""}};
  auto not_ready = running("app");
  not_ready.Ready = false;
  auto init_failing = waiting("migrate", "CrashLoopBackOff");

  struct Case {
    const char* label;
    std::vector<Container> containers;
    std::vector<Event> events;
    PodSnapshot pod;
    Finding want;
  } cases[] = {
      {"pending, not scheduled, condition message",
       {waiting("app", "")},
       {},
       pod("Pending", {scheduled("False", "0/3 nodes are available: 3 Insufficient cpu.")}),
       {"scheduling", "critical", "Pod Cannot Be Scheduled",
        "The pod is Pending because Kubernetes has not assigned it to a node.",
        "0/3 nodes are available: 3 Insufficient cpu.", ""}},
      {"pending, not scheduled, message of the newest FailedScheduling event in any case",
       {},
       {event("failedscheduling", "0/2 nodes: didn't match node selector.", "2024-03-01T10:05:00Z"),
        event("FailedScheduling", "", "2024-03-01T10:04:00Z"),
        event("FailedScheduling", "0/2 nodes: old.", "2024-03-01T10:01:00Z")},
       pod("Pending", {scheduled("False")}),
       {"scheduling", "critical", "Pod Cannot Be Scheduled",
        "The pod is Pending because Kubernetes has not assigned it to a node.",
        "0/2 nodes: didn't match node selector.", ""}},
      {"pending without any PodScheduled condition or event",
       {},
       {event("Other", "something", "2024-03-01T10:05:00Z")},
       pod("Pending"),
       {"scheduling", "critical", "Pod Cannot Be Scheduled",
        "The pod is Pending because Kubernetes has not assigned it to a node.",
        "The scheduler could not place this pod on a node.", ""}},
      {"pending and scheduled with an image pull error",
       {waiting("app", "ErrImagePull", "rpc error: pull access denied")},
       {},
       pod("Pending", {scheduled("True")}),
       {"image", "critical", "Image Pull Failure", "Container 'app' cannot start because its image is unavailable.",
        "rpc error: pull access denied", "app"}},
      {"image back-off without message names the image",
       {waiting("app", "ImagePullBackOff")},
       {},
       pod("Running"),
       {"image", "critical", "Image Pull Failure", "Container 'app' cannot start because its image is unavailable.",
        "ImagePullBackOff", "app"}},
      {"invalid image name",
       {waiting("app", "InvalidImageName", "couldn't parse image reference")},
       {},
       pod("Pending", {scheduled("True")}),
       {"image", "critical", "Image Pull Failure", "Container 'app' cannot start because its image is unavailable.",
        "couldn't parse image reference", "app"}},
      {"ready container whose last termination was OOMKilled",
       {oom_last},
       {},
       pod("Running"),
       {"oom", "critical", "Out Of Memory (OOMKilled)", "Container 'app' was killed after exceeding its memory limit.",
        "Container 'app' exceeded its memory limit and was OOMKilled (exit 137). Memory limit: 256Mi.", "app"}},
      {"exit code 137 with reason OOMKilled in the current state",
       {oom_state},
       {},
       pod("Running"),
       {"oom", "critical", "Out Of Memory (OOMKilled)", "Container 'app' was killed after exceeding its memory limit.",
        "OOMKilled Memory limit: not configured.", "app"}},
      {"running and ready after a kill: exit code 137 alone is not out of memory",
       {exit137},
       {},
       pod("Running"),
       {"healthy", "healthy", "No Active Failure Detected", "The pod is running and all containers are ready.",
        "No failure indicators were found in pod status, conditions, events, probes, or recent logs.", ""}},
      {"terminated by a kill without a failed probe",
       {killed},
       {},
       pod("Running"),
       {"runtime", "critical", "Container Killed", "Container 'app' was killed (exit code 137).", "Error", "app"}},
      {"killed after failing its liveness probe, now in a crash loop",
       {liveness_loop},
       {},
       pod("Running"),
       {"probe", "critical", "Liveness Probe Failing",
        "Container 'app' was killed (exit code 137) after failing its liveness probe.", liveness_failed.Message,
        "app"}},
      {"a crash loop of kills without a failed probe stays a crash loop",
       {killed_loop},
       {},
       pod("Running"),
       {"crash", "critical", "CrashLoopBackOff", "Container 'app' is crash-looping with 2 restart(s).",
        "back-off 20s restarting failed container=app", "app"}},
      {"a running init container: the pod is initializing",
       {init_running, waiting("app", "PodInitializing")},
       {},
       pod("Pending", {scheduled("True")}),
       {"pending", "warning", "Pod Is Initializing",
        "Init container 'migrate' is still running; the other containers start once it completes.",
        "Initialization is in progress. Check the init container's logs if it does not complete.", "migrate"}},
      {"a running sidecar that is not ready is a container not ready",
       {init_done, sidecar_unready, running("app")},
       {},
       pod("Running"),
       {"probe", "warning", "Container Not Ready", "Container 'mesh' is running but is excluded from service traffic.",
        "The container is running, but its readiness condition is false. Check the readiness probe endpoint and "
        "application health.",
        "mesh"}},
      {"a completed init container beside a ready one",
       {init_done, running("app")},
       {},
       pod("Running"),
       {"healthy", "healthy", "No Active Failure Detected", "The pod is running and all containers are ready.",
        "No failure indicators were found in pod status, conditions, events, probes, or recent logs.", ""}},
      {"crash loop counts its restarts",
       {crash},
       {},
       pod("Running"),
       {"crash", "critical", "CrashLoopBackOff", "Container 'app' is crash-looping with 4 restart(s).",
        "CrashLoopBackOff", "app"}},
      {"crash loop message",
       {crash_msg},
       {},
       pod("Running"),
       {"crash", "critical", "CrashLoopBackOff", "Container 'app' is crash-looping with 0 restart(s).",
        "back-off 40s restarting failed container", "app"}},
      {"configuration error",
       {waiting("app", "CreateContainerConfigError", "secret \"db\" not found")},
       {},
       pod("Pending", {scheduled("True")}),
       {"config", "critical", "Container Configuration Error", "Container 'app' could not be created.",
        "secret \"db\" not found", "app"}},
      {"running with last exit 1 is no container finding",
       {running_exit1},
       {},
       pod("Running"),
       {"healthy", "healthy", "No Active Failure Detected", "The pod is running and all containers are ready.",
        "No failure indicators were found in pod status, conditions, events, probes, or recent logs.", ""}},
      {"terminated with exit 1",
       {terminated},
       {},
       pod("Running"),
       {"runtime", "critical", "Container Execution Failure", "Container 'app' terminated with a non-zero exit code.",
        "Error", "app"}},
      {"terminated with exit 1, no reason",
       {terminated_bare},
       {},
       pod("Running"),
       {"runtime", "critical", "Container Execution Failure", "Container 'app' terminated with a non-zero exit code.",
        "Container 'app' exited with code 1.", "app"}},
      {"failing liveness probe takes its message",
       {probe_failing},
       {},
       pod("Running"),
       {"probe", "warning", "Liveness Probe Failing",
        "Container 'app' is running but Kubernetes reports an unhealthy probe.",
        "Liveness probe failed: HTTP probe failed with statuscode: 500", "app"}},
      {"failing readiness probe without message",
       {probe_bare},
       {},
       pod("Running"),
       {"probe", "warning", "Readiness Probe Failing",
        "Container 'app' is running but Kubernetes reports an unhealthy probe.",
        "readiness probe is failing for container 'app'.", "app"}},
      {"running but not ready",
       {running("sidecar"), not_ready},
       {},
       pod("Running"),
       {"probe", "warning", "Container Not Ready", "Container 'app' is running but is excluded from service traffic.",
        "The container is running, but its readiness condition is false. Check the readiness probe endpoint and "
        "application health.",
        "app"}},
      {"a failing init container comes before the app container",
       {init_failing, waiting("app", "ImagePullBackOff")},
       {},
       pod("Pending", {scheduled("True")}),
       {"crash", "critical", "CrashLoopBackOff", "Container 'migrate' is crash-looping with 0 restart(s).",
        "CrashLoopBackOff", "migrate"}},
      {"failed phase",
       {},
       {},
       pod("Failed"),
       {"runtime", "critical", "Pod Failed", "The pod reached a terminal Failed phase.",
        "Kubernetes marked the pod as Failed. Inspect the container exit status and the most recent events.", ""}},
      {"pending and scheduled, still starting",
       {waiting("app", "ContainerCreating")},
       {},
       pod("Pending", {scheduled("True")}),
       {"pending", "warning", "Pod Is Still Starting", "The pod has been scheduled but is not ready yet.",
        "Container initialization is still in progress. Check image pulls, volume mounts, and init container logs "
        "if this persists.",
        ""}},
      {"healthy",
       {running("app")},
       {},
       pod("Running"),
       {"healthy", "healthy", "No Active Failure Detected", "The pod is running and all containers are ready.",
        "No failure indicators were found in pod status, conditions, events, probes, or recent logs.", ""}},
  };
  for (const auto& c : cases) {
    auto f = detectFinding(c.containers, sortedEvents(c.events), c.pod);
    EXPECT_EQ(f.issueType, c.want.issueType) << c.label;
    EXPECT_EQ(f.severity, c.want.severity) << c.label;
    EXPECT_EQ(f.title, c.want.title) << c.label;
    EXPECT_EQ(f.summary, c.want.summary) << c.label;
    EXPECT_EQ(f.rootCause, c.want.rootCause) << c.label;
    EXPECT_EQ(f.container, c.want.container) << c.label;
  }
}

TEST(LogSignal, FirstPhraseOfTheFirstContainerWithOne) {
  auto quiet = running("a");
  quiet.LogExcerpt = "all good";
  quiet.LogSource = "current";
  auto refused = running("b");
  refused.LogExcerpt = "dial: CONNECTION REFUSED\nfatal error: boom";
  refused.LogSource = "previous";
  auto panicking = running("c");
  panicking.LogExcerpt = "panic: nil map";
  panicking.LogSource = "current";
  struct Case {
    std::vector<Container> containers;
    std::string want;
  } cases[] = {
      {{}, ""},
      {{quiet}, ""},
      // "connection refused" comes before "fatal error" in the list.
      {{quiet, refused, panicking}, "The previous logs contain \"connection refused\"."},
      {{panicking, refused}, "The current logs contain \"panic:\"."},
  };
  for (const auto& c : cases) EXPECT_EQ(logSignal(c.containers), c.want);
}

TEST(Analyze, AHealthyPodWithASignalInItsLogsKeepsTheHealthyFindingAndAddsTheSignal) {
  Snapshot s;
  s.ContextName = "prod";
  s.Pod = pod("Running", {scheduled("True")});
  auto c = running("app");
  c.LogExcerpt = "retrying: Connection Refused by db";
  c.LogSource = "previous";
  s.Containers = {c};
  const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
  auto r = Analyze(s, at);
  EXPECT_EQ(r.ContextName, "prod");
  EXPECT_EQ(r.Namespace, "shop");
  EXPECT_EQ(r.PodName, "web-1");
  EXPECT_EQ(r.GeneratedAt, at);
  EXPECT_TRUE(r.Healthy);
  EXPECT_EQ(r.Severity, "healthy");
  EXPECT_EQ(r.RootCause,
            "No failure indicators were found in pod status, conditions, events, probes, or recent logs. The previous "
            "logs contain \"connection refused\".");
  EXPECT_EQ(r.OwnerKind, "ReplicaSet");
  EXPECT_EQ(r.NodeName, "node-a");
  EXPECT_TRUE(r.SuggestedFixes.empty());
  EXPECT_GE(r.SuggestedCommands.size(), 3u);
}

TEST(SortedEvents, KeepsTheTwelveNewestTimeStampTextsAndTheOrderOfTies) {
  std::vector<Event> events;
  for (int i = 0; i < 20; ++i) {
    char at[32];
    std::snprintf(at, sizeof at, "2024-03-01T10:%02d:00Z", (i * 7) % 20);
    events.push_back(event("R" + std::to_string(i), "", at));
  }
  events.push_back(event("tie", "", "2024-03-01T10:19:00Z"));
  auto sorted = sortedEvents(events);
  ASSERT_EQ(sorted.size(), 12u);
  EXPECT_EQ(sorted[0].LastTimestamp, "2024-03-01T10:19:00Z");
  EXPECT_EQ(sorted[1].LastTimestamp, "2024-03-01T10:19:00Z");
  EXPECT_NE(sorted[0].Reason, "tie");  // the collected order among equal texts
  EXPECT_EQ(sorted[1].Reason, "tie");
  EXPECT_EQ(sorted[11].LastTimestamp, "2024-03-01T10:09:00Z");
  for (std::size_t i = 1; i < sorted.size(); ++i) EXPECT_GE(sorted[i - 1].LastTimestamp, sorted[i].LastTimestamp);
}

TEST(Helpers, HumanBytesTitleCaseAndLastLines) {
  struct Bytes {
    std::int64_t n;
    const char* want;
  } bytes[] = {{0, "0 B"},        {512, "512 B"},       {1023, "1023 B"},        {1024, "1.0 KiB"},
               {1536, "1.5 KiB"}, {1048576, "1.0 MiB"}, {1073741824, "1.0 GiB"}, {1610612736, "1.5 GiB"}};
  for (const auto& b : bytes) EXPECT_EQ(humanBytes(b.n), b.want) << b.n;
  EXPECT_EQ(titleCase(""), "");
  EXPECT_EQ(titleCase("previous"), "Previous");
  EXPECT_EQ(titleCase("readiness probe"), "Readiness probe");
  EXPECT_EQ(lastLines("\n a\nb\nc \n\n", 2), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(lastLines("one", 8), (std::vector<std::string>{"one"}));
}

TEST(BuildEvidence, ConditionsContainersProbesResourcesLogsAndEvents) {
  auto first = waiting("init-db", "CrashLoopBackOff", "back-off");
  first.RestartCount = 2;
  first.ExitCode = 1;
  first.LastTerminatedReason = "Error";
  first.LogExcerpt = "l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nl10";
  first.LogSource = "previous";
  auto second = waiting("app", "ImagePullBackOff");
  second.Requests = ResourceList{"100m", ""};
  second.LogError = "container \"app\" is waiting to start";
  auto third = running("sidecar");
  third.Limits = ResourceList{"", "64Mi"};
  third.CPUUsageMillicores = 3;
  third.MemoryUsageBytes = 1536;
  third.Probes = {{"readiness", true, "HTTP /ready:http", 0, 1, 10, 3, 1, "fail", "Readiness probe failed: 503"},
                  {"liveness", true, "exec cat /tmp/ok", 0, 1, 10, 3, 1, "pass", ""}};
  const std::vector<Container> containers{first, second, third};
  auto p = pod("Pending", {scheduled("True"),
                           {"Initialized", "False", "", "ContainersNotInitialized", ""},
                           {"Ready", "False", "", "ContainersNotReady", ""},
                           {"ContainersReady", "False", "", "", "containers with unready status: [app]"},
                           {"Custom", "Unknown", "", "", ""}});
  const std::vector<Event> events{event("BackOff", "Back-off restarting", "2024-03-01T10:05:00Z"),
                                  event("Pulled", "Pulled image", "2024-03-01T10:04:00Z", "Normal")};
  auto finding = detectFinding(containers, events, p);
  ASSERT_EQ(finding.container, "init-db");

  const std::vector<Evidence> want{
      {"condition-podscheduled", "PodScheduled", "pass", "PodScheduled=True", {"No condition message."}},
      {"condition-initialized", "Initialized", "fail", "Initialized=False", {"ContainersNotInitialized:"}},
      {"condition-ready", "Ready", "warning", "Ready=False", {"ContainersNotReady:"}},
      {"condition-containersready",
       "ContainersReady",
       "warning",
       "ContainersReady=False",
       {": containers with unready status: [app]"}},
      {"condition-custom", "Custom", "warning", "Custom=Unknown", {"No condition message."}},
      {"container-init-db",
       "Container init-db",
       "fail",
       "Waiting · ready=false · restarts=2",
       {"reason: CrashLoopBackOff", "message: back-off", "last exit code: 1", "last termination: Error"}},
      {"logs-init-db",
       "Logs init-db",
       "warning",
       "Previous logs captured",
       {"l3", "l4", "l5", "l6", "l7", "l8", "l9", "l10"}},
      // A second failing container is only a warning.
      {"container-app", "Container app", "warning", "Waiting · ready=false · restarts=0", {"reason: ImagePullBackOff"}},
      {"resources-app",
       "Resources app",
       "warning",
       "Requests, limits, and observed usage",
       {"requests: CPU 100m, memory —"}},
      {"logs-app", "Logs app", "warning", " logs captured", {"log error: container \"app\" is waiting to start"}},
      {"container-sidecar", "Container sidecar", "pass", "Running · ready=true · restarts=0", {}},
      {"probe-sidecar-readiness", "Readiness probe", "fail", "HTTP /ready:http", {"Readiness probe failed: 503"}},
      {"probe-sidecar-liveness", "Liveness probe", "pass", "exec cat /tmp/ok", {}},
      {"resources-sidecar",
       "Resources sidecar",
       "pass",
       "Requests, limits, and observed usage",
       {"limits: CPU —, memory 64Mi"}},
      {"event-BackOff-2024-03-01T10:05:00Z",
       "BackOff",
       "fail",
       "Back-off restarting",
       {"2024-03-01T10:05:00Z · count=1"}},
      {"event-Pulled-2024-03-01T10:04:00Z", "Pulled", "normal", "Pulled image", {"2024-03-01T10:04:00Z · count=1"}},
  };
  auto got = buildEvidence(containers, events, false, p, finding);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << want[i].ID;

  // With metrics every container gets a resources entry with its usage;
  // an OOM finding fails its own container's.
  Finding oom{"oom", "critical", "", "", "", "sidecar"};
  auto with_metrics = buildEvidence({third}, {}, true, pod("Running"), oom);
  const Evidence* res = nullptr;
  for (const auto& e : with_metrics)
    if (e.ID == "resources-sidecar") res = &e;
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(*res, (Evidence{"resources-sidecar",
                            "Resources sidecar",
                            "fail",
                            "Requests, limits, and observed usage",
                            {"limits: CPU —, memory 64Mi", "usage: 3m CPU, 1.5 KiB memory"}}));
  auto bare = buildEvidence({running("bare")}, {}, true, pod("Running"), oom);
  EXPECT_EQ(bare.back(), (Evidence{"resources-bare",
                                   "Resources bare",
                                   "warning",
                                   "Requests, limits, and observed usage",
                                   {"usage: 0m CPU, 0 B memory"}}));
}

}  // namespace
}  // namespace lumavane::domain::diagnosis
