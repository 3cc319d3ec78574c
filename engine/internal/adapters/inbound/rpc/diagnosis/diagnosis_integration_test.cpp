// "pods.diagnose" through the real engine against the local test cluster:
// pods that crash-loop, cannot be scheduled and cannot pull their image,
// each with its events. The fake nodes run every pod at once, so the failing
// states are written into the pods' status as the administrator, the way a
// kubelet would report them.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "diagnosis_cluster_fixture.hpp"

namespace lumavane::workloads_it {
namespace {

// The three pods are all made before the first diagnosis, so each answer must be drawn from its
// own pod's state and events while the others lie in the same namespace.
TEST_F(Diagnosis, CrashLoopingImageFailingAndUnschedulablePods) {
  // The suffix of process id and random number keeps runs on one cluster apart. The namespace is
  // declared before the engine, so it is destroyed after it.
  TestNamespace ns(kubectl(), "diag-it-" + run_suffix());
  EngineSession engine(env().kubeconfig_admin());

  run_pod(ns.name(), "crasher");
  // run_pod has already waited for Running, so the fake node's first status is in place before
  // this one is written. A merge patch replaces lists whole, so the container's entry must be
  // complete.
  report(
      ns.name(), "crasher",
      R"({"status":{"phase":"Running","conditions":[{"type":"Ready","status":"False","reason":"ContainersNotReady"}],)"
      R"("containerStatuses":[{"name":"app","image":"registry.example/app:1","imageID":"","ready":false,)"
      R"("restartCount":5,"state":{"waiting":{"reason":"CrashLoopBackOff",)"
      R"("message":"back-off 5m0s restarting failed container=app"}},)"
      R"("lastState":{"terminated":{"exitCode":1,"reason":"Error","startedAt":"2026-01-01T10:00:00Z",)"
      R"("finishedAt":"2026-01-01T10:00:01Z"}}}]}})");
  add_event(ns.name(), "crasher", "crasher.backoff", "BackOff", "Back-off restarting failed container app");

  run_pod(ns.name(), "puller");
  // No restarts and no `lastState`: there is no previous instance, which decides the log source
  // expected further down.
  report(
      ns.name(), "puller",
      R"({"status":{"phase":"Running","conditions":[{"type":"Ready","status":"False","reason":"ContainersNotReady"}],)"
      R"("containerStatuses":[{"name":"app","image":"registry.example/app:1","imageID":"","ready":false,)"
      R"("restartCount":0,"state":{"waiting":{"reason":"ImagePullBackOff",)"
      R"("message":"Back-off pulling image \"registry.example/app:1\""}}}]}})");
  add_event(ns.name(), "puller", "puller.failed", "Failed", "Failed to pull image registry.example/app:1: not found");

  // No node carries the label, so the scheduler keeps it Pending.
  auto r =
      kubectl().apply(ns.name(), pod_manifest("stranded", "  nodeSelector:\n    lumavane.test/nowhere: \"true\"\n"));
  ASSERT_EQ(r.status, 0) << r.out;
  // run_pod would wait for a Running phase that this pod never reaches, so the test applies it
  // directly and waits until the scheduler's verdict is in the status. Without the wait, the
  // diagnosis could run before there is any reason to report.
  ASSERT_TRUE(eventually([&] {
    auto p = kubectl().get(ns.name(), "pod stranded");
    return !p.is_null() && bj::serialize(p.at("status")).find("Unschedulable") != std::string::npos;
  })) << "the scheduler never refused the pod";

  // No context is sent, so the `contextName` in the reply has to come from the engine's own
  // kubeconfig.
  auto diagnose = [&](const std::string& pod) {
    return engine.result("pods.diagnose", bj::serialize(bj::object{{"namespace", ns.name()}, {"podName", pod}}));
  };

  auto crash = diagnose("crasher");
  // The assertion stops the test before at() is called on a value that is not an object.
  ASSERT_TRUE(crash.is_object());
  EXPECT_EQ(text(crash.at("contextName")), kAdminContext);
  EXPECT_EQ(text(crash.at("issueType")), "crash") << crash;
  EXPECT_EQ(text(crash.at("severity")), "critical");
  // The 5 is the `restartCount` patched above, and 'app' is the container name that pod_manifest
  // gives.
  EXPECT_EQ(text(crash.at("summary")), "Container 'app' is crash-looping with 5 restart(s).");
  // The previous instance's log, and the signal found in it.
  EXPECT_EQ(text(crash.at("rootCause")),
            "back-off 5m0s restarting failed container=app The previous logs contain \"out of memory\".");
  const auto& app = crash.at("containers").at(0);
  // With 5 restarts and a terminated last state, the log that explains the crash is the previous
  // instance's.
  EXPECT_EQ(text(app.at("logSource")), "previous") << app;
  EXPECT_NE(text(app.at("logExcerpt")).find("fatal error: out of memory"), std::string::npos) << app;
  EXPECT_EQ(app.at("exitCode"), 1);
  EXPECT_EQ(app.at("metricsAvailable"), false);
  // The limit comes from pod_manifest, not from the patched status.
  EXPECT_EQ(bj::serialize(app.at("limits")), R"({"memory":"128Mi"})");
  // Ours beside the scheduler's own.
  auto backoff = event_of(crash, "BackOff");
  ASSERT_TRUE(backoff.is_object()) << crash.at("events");
  // Type and count are the defaults of EventSpec, "Warning" and 3, and the source is the component
  // that event_manifest writes.
  EXPECT_EQ(text(backoff.at("type")), "Warning");
  EXPECT_EQ(backoff.at("count"), 3);
  EXPECT_EQ(text(backoff.at("source")), "kubelet");
  auto ids = evidence_ids(crash);
  EXPECT_TRUE(has(ids, "container-app")) << bj::serialize(crash.at("evidence"));
  EXPECT_TRUE(has(ids, "logs-app"));
  EXPECT_TRUE(has(ids, "resources-app"));
  // The id goes on after the reason, so only its beginning is compared.
  EXPECT_TRUE(std::any_of(ids.begin(), ids.end(), [](const auto& id) { return id.starts_with("event-BackOff-"); }));
  const auto fixes = bj::serialize(crash.at("suggestedFixes"));
  EXPECT_NE(fixes.find("inspect-crash-logs"), std::string::npos) << fixes;
  const auto commands = bj::serialize(crash.at("suggestedCommands"));
  // The suggested command must ask for the same instance the excerpt came from, hence --previous.
  EXPECT_NE(commands.find("kubectl logs -n " + ns.name() + " crasher -c app --previous --tail=200"), std::string::npos)
      << commands;

  auto image = diagnose("puller");
  EXPECT_EQ(text(image.at("issueType")), "image") << image;
  EXPECT_EQ(text(image.at("title")), "Image Pull Failure");
  // rfind with position 0 tests for a prefix: the root cause must open with the waiting message,
  // and more text may follow it.
  EXPECT_EQ(text(image.at("rootCause")).rfind("Back-off pulling image \"registry.example/app:1\"", 0), 0u) << image;
  auto failed = event_of(image, "Failed");
  ASSERT_TRUE(failed.is_object()) << image.at("events");
  EXPECT_EQ(text(failed.at("message")), "Failed to pull image registry.example/app:1: not found");
  // Never restarted: the current log.
  EXPECT_EQ(text(image.at("containers").at(0).at("logSource")), "current") << image.at("containers");

  auto pending = diagnose("stranded");
  EXPECT_EQ(text(pending.at("issueType")), "scheduling") << pending;
  EXPECT_EQ(text(pending.at("title")), "Pod Cannot Be Scheduled");
  // This is the scheduler's own wording, searched for inside the text because node counts and
  // other reasons can surround it.
  EXPECT_NE(text(pending.at("rootCause")).find("node(s) didn't match Pod's node affinity/selector"), std::string::npos)
      << pending;
  // A pod without a node has no `nodeName` member at all, rather than an empty one.
  EXPECT_FALSE(pending.as_object().contains("nodeName"));
  // The pod never reached a node, so nothing has reported a state for its container.
  EXPECT_EQ(text(pending.at("containers").at(0).at("state")), "Unknown");
  EXPECT_TRUE(has(evidence_ids(pending), "condition-podscheduled"));

  auto missing =
      engine.error("pods.diagnose", bj::serialize(bj::object{{"namespace", ns.name()}, {"podName", "ghost"}}));
  EXPECT_EQ(missing.at("code"), "K8S_NOT_FOUND");
  // Only the engine's part of the message is compared; what follows the colon comes from the
  // lookup that failed.
  EXPECT_EQ(text(missing.at("message")).rfind("Failed to diagnose pod: failed to get pod " + ns.name() + "/ghost: ", 0),
            0u)
      << missing;
}

TEST_F(Diagnosis, ARestartedContainerWhosePreviousInstanceLeftNoLogGetsItsCurrentLog) {
  TestNamespace ns(kubectl(), "diag-it-logs-" + run_suffix());
  EngineSession engine(env().kubeconfig_admin());
  // The pod's own log files: an empty previous log, one current line.
  const auto dir = std::filesystem::temp_directory_path() / ("lumavane-diag-it-" + ns.name());
  std::filesystem::create_directories(dir);
  // The line has the container runtime's log format: time, stream, a tag for a full line, then the
  // text. The temporary stream is closed at the end of the statement, so the line is in the file
  // before KWOK is told of it.
  std::ofstream(dir / "current.log") << "2024-05-01T10:00:00.000000000Z stdout F serving again\n";
  // Creates the file with nothing in it: the previous log exists but is empty.
  std::ofstream(dir / "previous.log").flush();
  // The Logs object has the pod's name and is applied before the pod is made.
  auto r = kubectl().apply(ns.name(),
                           "apiVersion: kwok.x-k8s.io/v1alpha1\nkind: Logs\nmetadata: {name: restarted}\n"
                           "spec:\n  logs:\n  - containers: [app]\n    logsFile: " +
                               (dir / "current.log").string() +
                               "\n    previousLogsFile: " + (dir / "previous.log").string() + "\n");
  ASSERT_EQ(r.status, 0) << r.out;
  run_pod(ns.name(), "restarted");
  // KWOK serves the cluster's default log until it has read the object.
  ASSERT_TRUE(eventually([&] {
    return kubectl()("logs -n " + shell_quote(ns.name()) + " restarted").out.find("serving again") != std::string::npos;
  }));
  // One restart and a last state point to the previous log first, and its emptiness must then lead
  // to the current one. The patch leaves out the phase, so the merge keeps it Running. Exit code 0
  // with "Completed" means that the restart was no failure.
  report(ns.name(), "restarted",
         R"({"status":{"containerStatuses":[{"name":"app","image":"registry.example/app:1","imageID":"",)"
         R"("ready":true,"restartCount":1,"state":{"running":{"startedAt":"2026-01-01T10:00:02Z"}},)"
         R"("lastState":{"terminated":{"exitCode":0,"reason":"Completed","startedAt":"2026-01-01T10:00:00Z",)"
         R"("finishedAt":"2026-01-01T10:00:01Z"}}}]}})");

  auto result =
      engine.result("pods.diagnose", bj::serialize(bj::object{{"namespace", ns.name()}, {"podName", "restarted"}}));
  ASSERT_TRUE(result.is_object());
  EXPECT_EQ(text(result.at("issueType")), "healthy") << result;
  const auto& app = result.at("containers").at(0);
  EXPECT_EQ(text(app.at("logSource")), "current") << app;
  // The excerpt is the bare text, without the time, stream and tag of the log line.
  EXPECT_EQ(text(app.at("logExcerpt")), "serving again") << app;
  // The running state has no exit code, so this 0 must come from `lastState`.
  EXPECT_EQ(app.at("exitCode"), 0) << app;
  EXPECT_EQ(text(app.at("lastTerminatedReason")), "Completed");

  std::error_code ec;
  // The error_code overload does not throw, so a failed clean-up does not fail the test.
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace lumavane::workloads_it
