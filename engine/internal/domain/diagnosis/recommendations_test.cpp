/*
 * Pins the exact command texts, their order and the fixed advice that the two builders produce.
 * Small helpers make containers and a pod named web-1 in namespace shop, and each test passes them
 * with a hand-made finding, then compares whole values, labels or fix identifiers. Because texts
 * and order are compared literally, a reworded description or a moved command can fail here even
 * when the logic is unchanged. The scheduling table also exercises the reading of scheduler
 * messages, through the order of the fixes it leads to.
 */
#include "domain/diagnosis/recommendations.hpp"

#include <gtest/gtest.h>

namespace lumavane::domain::diagnosis::detail {
namespace {

// The state is derived from readiness, and everything not passed keeps its default: no limits, no
// probes, not an init container. Names such as "init" or "sidecar" in the tests are therefore only
// names; the flags stay false.
Container container(const std::string& name, bool ready, int restarts = 0, const std::string& lastReason = "") {
  Container c;
  c.Name = name;
  c.Ready = ready;
  c.State = ready ? "Running" : "Waiting";
  c.RestartCount = restarts;
  c.LastTerminatedReason = lastReason;
  return c;
}

// Fills the fields by position, so reordering PodSnapshot's members would silently shift these
// strings. The owner's kind and name are used for the workload as well, which suits owners that
// are rolled directly; a ReplicaSet's pod needs its workload set afterwards.
PodSnapshot pod(const std::string& ownerKind = "", const std::string& ownerName = "") {
  return {"web-1", "shop", "Running", "node-a", {}, ownerKind, ownerName, ownerKind, ownerName};
}

// Reduces commands to their labels, for tests where selection and order matter more than the full
// text.
std::vector<std::string> labels(const std::vector<Command>& commands) {
  std::vector<std::string> out;
  for (const auto& c : commands) out.push_back(c.Label);
  return out;
}

// Findings here are also filled by position: the first string is the issue type, the fifth the
// root cause and the last the container. An empty container means the finding concerns the pod as
// a whole.
const Finding healthy{"healthy", "healthy", "", "", "", ""};

TEST(BuildCommands, BaseCommandsComeFirstWithTheirTexts) {
  auto got = buildCommands({container("app", true)}, false, pod(), healthy);
  // The whole list is compared, so this also proves what is absent: no usage line without metrics,
  // no previous logs without a restart, and no rollout restart for a healthy pod.
  const std::vector<Command> want{
      {"Describe pod", "kubectl describe pod -n shop web-1", "Show scheduler, container, probe, and event details."},
      {"Pod events", "kubectl get events -n shop --field-selector involvedObject.name=web-1 --sort-by=.lastTimestamp",
       "List the latest events for this pod."},
      {"Pod manifest", "kubectl get pod -n shop web-1 -o yaml", "Inspect the full live spec and status."},
      // A healthy finding names no container, so every container's logs.
      {"Current logs · app", "kubectl logs -n shop web-1 -c app --tail=200", "Read recent container output."},
  };
  EXPECT_EQ(got, want);
}

TEST(BuildCommands, LogsOfTheFindingsContainerAndOfEveryOneNotReady) {
  // One container per case: ready with a recorded termination but no restarts, ready with three
  // restarts, not ready, and ready with no history.
  const std::vector<Container> containers{container("init", true, 0, "Completed"), container("app", true, 3),
                                          container("sidecar", false), container("proxy", true)};
  Finding crash{"crash", "critical", "", "", "", "app"};
  // "init" is left out despite its recorded termination, since it is ready and not the one named;
  // "sidecar" gets in by being unready. Having never restarted, it has no previous logs.
  EXPECT_EQ(labels(buildCommands(containers, true, pod(), crash)),
            (std::vector<std::string>{"Describe pod", "Pod events", "Pod manifest", "Current logs · app",
                                      "Previous logs · app", "Current logs · sidecar", "Container usage"}));
  auto commands = buildCommands(containers, true, pod(), crash);
  // Index 4 is the fifth label of the list checked above: three base commands, the current logs of
  // "app", then its previous logs.
  EXPECT_EQ(commands[4], (Command{"Previous logs · app", "kubectl logs -n shop web-1 -c app --previous --tail=200",
                                  "Inspect logs from the last terminated instance."}));
  EXPECT_EQ(commands[6], (Command{"Container usage", "kubectl top pod -n shop web-1 --containers",
                                  "Compare current CPU and memory usage with limits."}));

  // A pod-level finding: every container, and the previous logs after a
  // termination.
  Finding scheduling{"scheduling", "critical", "", "", "", ""};
  // With no container named, all four are listed. "init" gets previous logs through its
  // termination reason alone, "app" through its restart count alone. Metrics are off this time, so
  // the usage line disappears.
  EXPECT_EQ(labels(buildCommands(containers, false, pod(), scheduling)),
            (std::vector<std::string>{"Describe pod", "Pod events", "Pod manifest", "Current logs · init",
                                      "Previous logs · init", "Current logs · app", "Previous logs · app",
                                      "Current logs · sidecar", "Current logs · proxy"}));
}

TEST(BuildCommands, RolloutRestartOnlyForUnhealthyPodsOfRestartableOwners) {
  Finding crash{"crash", "critical", "", "", "", "app"};
  struct Case {
    std::string kind;
    // A pointer, so that rows can share the two findings; both outlive the table.
    const Finding* finding;
    std::string want;  // the last command, empty for none
  } cases[] = {
      {"StatefulSet", &crash, "kubectl rollout restart statefulset/owner -n shop"},
      {"Deployment", &crash, "kubectl rollout restart deployment/owner -n shop"},
      {"DaemonSet", &crash, "kubectl rollout restart daemonset/owner -n shop"},
      {"StatefulSet", &healthy, ""},
      {"ReplicaSet", &crash, ""},
      {"Job", &crash, ""},
      {"Node", &crash, ""},
  };
  for (const auto& c : cases) {
    auto commands = buildCommands({container("app", false)}, false, pod(c.kind, "owner"), *c.finding);
    // Safe to take, because the three base commands are added whatever the input. The restart line
    // is added after all others, so looking at the last command is enough to tell whether it was
    // offered.
    const auto& last = commands.back();
    if (c.want.empty()) {
      EXPECT_NE(last.Label, "Restart owner after fix") << c.kind;
    } else {
      EXPECT_EQ(last, (Command{"Restart owner after fix", c.want,
                               "Optional: roll the owning workload after correcting its configuration."}))
          << c.kind;
    }
  }
  // An owner kind without a name gives nothing either, and neither does a
  // name no such object can have (owner references are not validated).
  for (const char* name : {"", "web;rm -rf ~", "$(curl x)", "Web", "web-", "a b"})
    EXPECT_EQ(buildCommands({}, false, pod("Deployment", name), crash).size(), 3u) << name;
  // Digits, an inner hyphen and a dot are all accepted in a name. Without containers or metrics,
  // the restart line directly follows the base commands.
  EXPECT_EQ(buildCommands({}, false, pod("Deployment", "web-7.v2"), crash).back().Command,
            "kubectl rollout restart deployment/web-7.v2 -n shop");
  // A Deployment's pod names its ReplicaSet; the Deployment rolls.
  auto replica = pod("ReplicaSet", "web-7d9");
  // Overrides the workload the helper copied from the owner. Left as ReplicaSet, the pod would get
  // no restart line; the owner fields keep naming the ReplicaSet.
  replica.WorkloadKind = "Deployment";
  replica.WorkloadName = "web";
  EXPECT_EQ(buildCommands({}, false, replica, crash).back().Command, "kubectl rollout restart deployment/web -n shop");
}

TEST(BuildFixes, FixedAdvicePerIssueType) {
  struct Case {
    std::string type;
    std::vector<std::string> ids;
  } cases[] = {
      {"oom", {"raise-memory-limit", "investigate-memory-growth"}},
      {"crash", {"inspect-crash-logs", "check-startup-dependencies"}},
      {"image", {"verify-image", "verify-pull-secret"}},
      {"probe", {"fix-health-endpoint", "tune-probe-timing"}},
      {"config", {"repair-config-reference"}},
      {"pending", {"watch-startup"}},
      {"runtime", {"inspect-exit"}},
      {"scheduling", {"check-capacity", "check-placement-rules"}},
      {"healthy", {}},
      {"unheard-of", {}},
  };
  // No containers are passed, so the "oom" row also runs the path where the named container isn't
  // found. The "scheduling" row has an empty root cause, which matches no placement phrase and so
  // puts capacity first.
  for (const auto& c : cases) {
    std::vector<std::string> ids;
    for (const auto& f : buildFixes({}, Finding{c.type, "", "", "", "", ""})) ids.push_back(f.ID);
    EXPECT_EQ(ids, c.ids) << c.type;
  }
  // An unschedulable pod: its first, critical fix follows the scheduler's account of the cause.
  struct Scheduling {
    const char* cause;
    std::vector<std::string> ids;
  } scheduling[] = {
      {"0/2 nodes are available: 2 node(s) didn't match Pod's node affinity/selector. preemption: 0/2 nodes are "
       "available: 2 Preemption is not helpful for scheduling.",
       {"check-placement-rules", "check-capacity"}},
      {"0/2 nodes: didn't match node selector.", {"check-placement-rules", "check-capacity"}},
      {"0/3 nodes are available: 3 node(s) had untolerated taint {dedicated: gpu}.",
       {"check-placement-rules", "check-capacity"}},
      {"0/3 nodes are available: 3 Insufficient cpu.", {"check-capacity", "check-placement-rules"}},
      {"0/3 nodes are available: 1 Insufficient memory, 2 node(s) didn't match Pod's node affinity/selector.",
       {"check-capacity", "check-placement-rules"}},
      {"0/1 nodes are available: 1 Too many pods.", {"check-capacity", "check-placement-rules"}},
      {"The scheduler could not place this pod on a node.", {"check-capacity", "check-placement-rules"}},
  };
  // The rows cover placement alone, lack of room alone, both together and neither; only the first
  // kind puts placement first. Mixed capitals such as "Pod's" and "Insufficient" check that case
  // is ignored.
  for (const auto& c : scheduling) {
    auto fixes = buildFixes({}, Finding{"scheduling", "critical", "", "", c.cause, ""});
    std::vector<std::string> ids;
    for (const auto& f : fixes) ids.push_back(f.ID);
    EXPECT_EQ(ids, c.ids) << c.cause;
    // Stops the test before the index below would read from an empty vector.
    ASSERT_FALSE(fixes.empty());
    EXPECT_EQ(fixes[0].Severity, "critical") << c.cause;
  }

  // Checks one fix in full, since the tables above compare only identifiers and the leading
  // severity.
  EXPECT_EQ(buildFixes({}, Finding{"probe", "", "", "", "", ""})[1],
            (Fix{"tune-probe-timing", "Tune probe timing",
                 "Increase initialDelaySeconds, timeoutSeconds, or failureThreshold only after confirming the "
                 "application is actually healthy.",
                 "info"}));
}

TEST(BuildFixes, TheMemoryFixNamesTheFindingsContainerLimit) {
  auto limited = container("app", false);
  // The two strings are CPU and memory, in that order. The second container has limits but an
  // empty memory value, which must read the same as having none.
  limited.Limits = ResourceList{"1", "512Mi"};
  auto unlimited = container("worker", false);
  unlimited.Limits = ResourceList{"1", ""};
  const std::vector<Container> containers{limited, unlimited};
  auto description = [&](const std::string& name) {
    // The memory advice comes first among the "oom" fixes, so front() picks the description that
    // carries the limit.
    return buildFixes(containers, Finding{"oom", "critical", "", "", "", name}).front().Description;
  };
  EXPECT_EQ(description("app"),
            "The current memory limit is 512Mi. Raise resources.limits.memory or reduce the workload's memory "
            "footprint.");
  EXPECT_EQ(description("worker"),
            "The current memory limit is not configured. Raise resources.limits.memory or reduce the workload's "
            "memory footprint.");
  // No container has this name, so the lookup must cope with finding nothing.
  EXPECT_EQ(description("missing"),
            "The current memory limit is not configured. Raise resources.limits.memory or reduce the workload's "
            "memory footprint.");
}

}  // namespace
}  // namespace lumavane::domain::diagnosis::detail
