// "pods.diagnose" through the real engine on pod states made on the local
// test cluster: probe events old and recent, an init container still
// running, kills with and without a failed liveness probe, an out-of-memory
// kill, completed init containers beside a crash loop, and a Deployment's
// pod.

#include <chrono>
#include <ctime>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "diagnosis_cluster_fixture.hpp"

namespace lumavane::workloads_it {
namespace {

// `minutes` before now, as the API server writes times.
std::string utc_minutes_ago(int minutes) {
  // Event times are taken relative to now because the rules weigh an event's age; a fixed date
  // would grow old and change the outcome.
  const auto t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - std::chrono::minutes(minutes));
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  // The text is 20 characters long, as in "2026-01-01T10:05:00Z", so it fits with its terminator.
  // gmtime_r gives UTC, which the closing Z promises.
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// The four leading spaces put the probe beside `resources` in the container that pod_manifest
// writes; another indentation would move it elsewhere in the YAML.
const std::string kReadinessProbe =
    "    readinessProbe:\n      httpGet: {path: /ready, port: 8080}\n      periodSeconds: 5\n";
const std::string kLivenessProbe =
    "    livenessProbe:\n      httpGet: {path: /live, port: 8080}\n      periodSeconds: 5\n";
// Used both as the event's message and as the expected start of the root cause, so the two cannot
// drift apart.
const std::string kReadinessFailed = "Readiness probe failed: HTTP probe failed with statuscode: 503";
const std::string kLivenessFailed = "Liveness probe failed: HTTP probe failed with statuscode: 500";

// A list item at the indentation of pod_manifest's `initContainers`; several can be joined by
// plain concatenation.
std::string init_container(const std::string& name) {
  return "  - name: " + name + "\n    image: registry.example/tools:1\n";
}

// The status of a pod whose one container "app" is in `state` (JSON members
// of a container status after "name"), Running as the fake nodes keep it.
std::string app_status(const std::string& state, const std::string& ready = "False",
                       const std::string& init_statuses = "") {
  // `init_statuses` is pasted in front of another member, so it must be empty or end with a comma.
  // `state` must leave the container's object open, since the braces at the end close it.
  return R"({"status":{"phase":"Running","conditions":[{"type":"Ready","status":")" + ready +
         R"(","reason":"ContainersNotReady"}],)" + init_statuses +
         R"("containerStatuses":[{"name":"app","image":"registry.example/app:1","imageID":"",)" + state + "}]}}";
}

// Exit code 137 is 128 + 9, a SIGKILL, but the reason is "Error" and not "OOMKilled", so nothing
// here speaks of memory. The same state must give "probe" beside liveness events and "crash"
// without them.
const std::string kCrashLoopKilled =
    R"("ready":false,"restartCount":3,"state":{"waiting":{"reason":"CrashLoopBackOff",)"
    R"("message":"back-off 40s restarting failed container=app"}},)"
    R"("lastState":{"terminated":{"exitCode":137,"reason":"Error","startedAt":"2026-01-01T10:00:00Z",)"
    R"("finishedAt":"2026-01-01T10:00:30Z"}})";

// One pod, what is done to it, and what its diagnosis must say. The pod's name also names its
// manifest and the target of its events, so it must be unique in the table.
struct Fixture {
  const char* pod;
  std::string init;    // init containers, as YAML
  std::string app;     // more members of the app container, as YAML
  std::string status;  // written into the pod's status; empty to keep the fake node's
  std::vector<EventSpec> events;
  const char* issueType;
  const char* title;
  std::string rootCause;  // empty: not checked
  // Further checks on the whole result; null when the type, title and root cause are enough.
  std::function<void(const bj::value&)> check;
};

TEST_F(Diagnosis, RulesOnPodStatesMadeOnTheCluster) {
  TestNamespace ns(kubectl(), "diag-it-rules-" + run_suffix());
  EngineSession engine(env().kubeconfig_admin());

  // The rows come in contrasts. The same readiness message counts when it is a minute old on an
  // unready pod, but not when it is fifty minutes old on a ready one, and a newer event about the
  // container "proxy" must not be taken for app's. Exit code 137 alone is "runtime", while 137
  // with the reason OOMKilled is "oom", even though that pod is running and ready again.
  const Fixture fixtures[] = {
      {"steady",
       "",
       kReadinessProbe,
       "",
       // Left over from the start fifty minutes ago.
       {{"steady.unhealthy", "Unhealthy", kReadinessFailed, utc_minutes_ago(50), "spec.containers{app}"}},
       "healthy",
       "No Active Failure Detected",
       "",
       [](const bj::value& r) {
         // The readiness probe is still listed as evidence, but as passed: the old failure does
         // not count against it.
         auto probe = entry_of(r, "evidence", "id", "probe-app-readiness");
         ASSERT_TRUE(probe.is_object()) << r.at("evidence");
         EXPECT_EQ(text(probe.at("status")), "pass") << probe;
       }},
      {"unready",
       "",
       kReadinessProbe,
       app_status(R"("ready":false,"restartCount":0,"state":{"running":{"startedAt":"2026-01-01T10:00:00Z"}})"),
       {{"unready.unhealthy", "Unhealthy", kReadinessFailed, utc_minutes_ago(1), "spec.containers{app}"},
        // About another container: not this one's.
        {"unready.other", "Unhealthy", "Readiness probe failed: elsewhere", utc_minutes_ago(0),
         "spec.containers{proxy}"}},
       "probe",
       "Readiness Probe Failing",
       kReadinessFailed,
       nullptr},
      {"initializing",
       init_container("migrate"),
       "",
       R"({"status":{"phase":"Running","conditions":[{"type":"Initialized","status":"False",)"
       R"("reason":"ContainersNotInitialized"},{"type":"Ready","status":"False"}],)"
       R"("initContainerStatuses":[{"name":"migrate","image":"registry.example/tools:1","imageID":"",)"
       R"("ready":false,"restartCount":0,"state":{"running":{"startedAt":"2026-01-01T10:00:00Z"}}}],)"
       R"("containerStatuses":[{"name":"app","image":"registry.example/app:1","imageID":"","ready":false,)"
       R"("restartCount":0,"state":{"waiting":{"reason":"PodInitializing"}}}]}})",
       {},
       "pending",
       "Pod Is Initializing",
       "",
       [](const bj::value& r) {
         // The summary must name the init container that is running, not the app container, which
         // only waits for it.
         EXPECT_EQ(text(r.at("summary")),
                   "Init container 'migrate' is still running; the other containers start once it completes.");
       }},
      {"liveness",
       "",
       kLivenessProbe,
       app_status(kCrashLoopKilled),
       {{"liveness.unhealthy", "Unhealthy", kLivenessFailed, utc_minutes_ago(2), "spec.containers{app}"},
        {"liveness.killing", "Killing", "Container app failed liveness probe, will be restarted", utc_minutes_ago(2),
         "spec.containers{app}", "Normal"}},
       "probe",
       "Liveness Probe Failing",
       kLivenessFailed,
       [](const bj::value& r) { EXPECT_EQ(text(r.at("severity")), "critical"); }},
      {"killed",
       "",
       "",
       app_status(R"("ready":false,"restartCount":0,"state":{"terminated":{"exitCode":137,"reason":"Error",)"
                  R"("startedAt":"2026-01-01T10:00:00Z","finishedAt":"2026-01-01T10:00:30Z"}})"),
       {},
       "runtime",
       "Container Killed",
       "",
       nullptr},
      {"oom",
       "",
       "",
       app_status(R"("ready":true,"restartCount":1,"state":{"running":{"startedAt":"2026-01-01T10:01:00Z"}},)"
                  R"("lastState":{"terminated":{"exitCode":137,"reason":"OOMKilled",)"
                  R"("startedAt":"2026-01-01T10:00:00Z","finishedAt":"2026-01-01T10:00:30Z"}})",
                  "True"),
       {},
       "oom",
       "Out Of Memory (OOMKilled)",
       "",
       nullptr},
      // The fake node completes both init containers; the crash loop gets
      // the log excerpt.
      {"after-inits",
       init_container("first") + init_container("second"),
       "",
       "",
       {},
       "crash",
       "CrashLoopBackOff",
       "",
       [](const bj::value& r) {
         // Two init containers and the app container, in that order, so index 2 is the one that
         // crashes.
         const auto& containers = r.at("containers").as_array();
         ASSERT_EQ(containers.size(), 3u) << r.at("containers");
         for (std::size_t i : {0u, 1u}) {
           EXPECT_EQ(text(containers[i].at("state")), "Terminated") << containers[i];
           EXPECT_EQ(containers[i].at("exitCode"), 0) << containers[i];
           // Containers that completed with exit code 0 get no log members at all, not empty ones.
           EXPECT_FALSE(containers[i].as_object().contains("logExcerpt")) << containers[i];
           EXPECT_FALSE(containers[i].as_object().contains("logSource")) << containers[i];
         }
         EXPECT_EQ(text(containers[2].at("logSource")), "previous") << containers[2];
         EXPECT_FALSE(text(containers[2].at("logExcerpt")).empty()) << containers[2];
       }},
  };

  // All pods are set up before any is diagnosed, so the namespace holds every row's events by then
  // and each diagnosis must find its own.
  for (const auto& f : fixtures) {
    run_pod(ns.name(), f.pod, pod_manifest(f.pod, "", f.init, f.app));
    std::string status = f.status;
    // This row's status cannot stand in the table, because it takes in what the fake node wrote
    // for the init containers. The patch replaces lists whole, so the real entries are read back
    // and sent again beside the crash loop. The added comma joins them to `containerStatuses`.
    if (std::string(f.pod) == "after-inits") {
      // The init containers' statuses as the fake node wrote them, with the
      // app container crash-looping.
      auto pod = kubectl().get(ns.name(), std::string("pod ") + f.pod);
      ASSERT_TRUE(pod.is_object());
      status =
          app_status(kCrashLoopKilled, "False",
                     R"("initContainerStatuses":)" + bj::serialize(pod.at("status").at("initContainerStatuses")) + ",");
    }
    // An empty status leaves the pod as the fake node reports it, as "steady" needs in order to be
    // healthy.
    if (!status.empty()) report(ns.name(), f.pod, status);
    for (const auto& e : f.events) add_event(ns.name(), f.pod, e);
  }

  for (const auto& f : fixtures) {
    // Puts the pod's name into each failure below, since the same lines run for every row.
    SCOPED_TRACE(f.pod);
    auto r = engine.result("pods.diagnose", bj::serialize(bj::object{{"namespace", ns.name()}, {"podName", f.pod}}));
    ASSERT_TRUE(r.is_object()) << r;
    EXPECT_EQ(text(r.at("issueType")), f.issueType) << r;
    EXPECT_EQ(text(r.at("title")), f.title) << r;
    if (!f.rootCause.empty()) {
      // Compared as a prefix, because the engine may add further findings after the probe's
      // message.
      EXPECT_EQ(text(r.at("rootCause")).rfind(f.rootCause, 0), 0u) << r.at("rootCause");
    }
    // A null in the table makes an empty function, which tests false here.
    if (f.check) f.check(r);
  }
}

TEST_F(Diagnosis, APodOfADeploymentOffersToRestartTheDeployment) {
  TestNamespace ns(kubectl(), "diag-it-owner-" + run_suffix());
  EngineSession engine(env().kubeconfig_admin());
  auto r = kubectl().apply(ns.name(),
                           "apiVersion: apps/v1\nkind: Deployment\nmetadata: {name: web}\nspec:\n  replicas: 1\n"
                           "  selector: {matchLabels: {app: web}}\n  template:\n    metadata: {labels: {app: web}}\n"
                           "    spec:\n      containers:\n      - {name: app, image: registry.example/app:1}\n");
  ASSERT_EQ(r.status, 0) << r.out;
  std::string pod;
  // The ReplicaSet makes up the pod's name, so the pod is found by its label. The list can be
  // empty for a while after the Deployment is applied, hence the retries.
  ASSERT_TRUE(eventually([&] {
    auto pods = kubectl().get(ns.name(), "pods -l app=web");
    if (!pods.is_object() || pods.at("items").as_array().empty()) return false;
    pod = text(pods.at("items").at(0).at("metadata").at("name"));
    return true;
  })) << "the Deployment made no pod";
  // The pod must be running before its status is replaced, as run_pod ensures for pods made by
  // name.
  wait_running(ns.name(), pod);
  report(ns.name(), pod, app_status(kCrashLoopKilled));

  // The server's own chain: the pod's ReplicaSet, and its Deployment.
  auto owner = kubectl().get(ns.name(), "pod " + pod).at("metadata").at("ownerReferences").at(0);
  // Checks the premise first: if the cluster had built another chain of owners, the test would
  // stop here and not blame the diagnosis.
  ASSERT_EQ(text(owner.at("kind")), "ReplicaSet");
  auto rs = kubectl().get(ns.name(), "replicaset " + text(owner.at("name")));
  ASSERT_EQ(text(rs.at("metadata").at("ownerReferences").at(0).at("name")), "web");

  auto result = engine.result("pods.diagnose", bj::serialize(bj::object{{"namespace", ns.name()}, {"podName", pod}}));
  ASSERT_TRUE(result.is_object()) << result;
  // The result names the direct owner, the ReplicaSet.
  EXPECT_EQ(text(result.at("ownerKind")), "ReplicaSet");
  EXPECT_EQ(text(result.at("ownerName")), text(owner.at("name")));
  auto restart = entry_of(result, "suggestedCommands", "label", "Restart owner after fix");
  ASSERT_TRUE(restart.is_object()) << result.at("suggestedCommands");
  // The command names the Deployment, so the engine has to follow the ReplicaSet's own owner.
  // `kubectl rollout restart` works on a Deployment but not on a ReplicaSet.
  EXPECT_EQ(text(restart.at("command")), "kubectl rollout restart deployment/web -n " + ns.name());
}

}  // namespace
}  // namespace lumavane::workloads_it
