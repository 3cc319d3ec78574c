#include "domain/fleet/rules.hpp"

#include <gtest/gtest.h>

namespace lumavane::domain::fleet {
namespace {

Overview ready_cluster() {
  Overview o;
  o.TotalNodes = 3;
  o.ReadyNodes = 3;
  o.TotalPods = 10;
  o.RunningPods = 10;
  return o;
}

TEST(FleetHealth, ByNodesFailedPodsAndDegradedControllers) {
  struct Case {
    const char* label;
    void (*change)(Overview&);
    const char* want;
  } cases[] = {
      {"all nodes ready, nothing failing", [](Overview&) {}, "healthy"},
      {"one node not ready", [](Overview& o) { o.ReadyNodes = 2; }, "degraded"},
      {"no node at all (nodes not listable)", [](Overview& o) { o.TotalNodes = o.ReadyNodes = 0; }, "degraded"},
      {"one failed pod", [](Overview& o) { o.FailedPods = 1; }, "degraded"},
      {"one running pod that crash-loops", [](Overview& o) { o.UnhealthyPods = 1; }, "degraded"},
      {"one degraded job", [](Overview& o) { o.DegradedWorkloadsByKind.Jobs = 1; }, "degraded"},
      {"one degraded cron job", [](Overview& o) { o.DegradedWorkloadsByKind.CronJobs = 1; }, "degraded"},
      {"pending pods and warnings alone", [](Overview& o) { o.PendingPods = o.WarningCount = 4; }, "healthy"},
  };
  for (const auto& c : cases) {
    Overview o = ready_cluster();
    c.change(o);
    EXPECT_EQ(HealthFor(o), c.want) << c.label;
  }
}

TEST(FleetSnapshots, OfflineHasZerosAndAReadRowTakesItsHealth) {
  const shared::ClusterContext ctx{"prod", "prod-cluster", "https://prod", "", "", true, "eks", "exec"};
  const TimePoint at{std::chrono::seconds(1700000000)};
  auto offline = OfflineSnapshot(ctx, at);
  EXPECT_EQ(offline.Status, "offline");
  EXPECT_EQ(offline.Error, "");
  EXPECT_EQ(offline.Overview, Overview{});
  EXPECT_EQ(offline.Context, ctx);
  EXPECT_EQ(offline.FetchedAt, at);

  auto o = ready_cluster();
  o.FailedPods = 2;
  auto read = HealthySnapshot(ctx, o, at);
  EXPECT_EQ(read.Status, "degraded");
  EXPECT_EQ(read.Overview, o);
  EXPECT_EQ(read.FetchedAt, at);
}

TEST(FleetTotals, CountEveryRowByStatusAndSumAllFigures) {
  const TimePoint at{};
  EXPECT_EQ(TotalsFor({}), Totals{});

  auto degraded = ready_cluster();
  degraded.FailedPods = 1;
  degraded.DegradedWorkloadsByKind = {1, 0, 2, 0, 1, 0};
  degraded.WarningCount = 7;
  auto unreachable = OfflineSnapshot({"down"}, at);
  unreachable.Error = "dial tcp 127.0.0.1:1: connection refused";
  auto odd = OfflineSnapshot({"odd"}, at);
  odd.Status = "unknown";
  std::vector<Snapshot> rows{HealthySnapshot({"a"}, ready_cluster(), at), HealthySnapshot({"b"}, degraded, at),
                             unreachable, odd};
  Totals want;
  want.Total = 4;
  want.Clusters = 4;
  want.Healthy = 1;
  want.Degraded = 1;
  want.Offline = 2;
  want.TotalNodes = 6;
  want.ReadyNodes = 6;
  want.TotalPods = 20;
  want.RunningPods = 20;
  want.FailedPods = 1;
  want.DegradedWorkloads = 4;
  want.WarningCount = 7;
  want.ReadFrom = {2, 2, 2, 2};  // the two offline rows read nothing
  EXPECT_EQ(TotalsFor(rows), want);
}

shared::ClusterContext context(std::string name, std::string identity) {
  shared::ClusterContext c;
  c.Name = std::move(name);
  c.ClusterIdentity = std::move(identity);
  return c;
}

TEST(FleetTotals, CountEachClusterOnceFromTheContextThatReadMost) {
  const TimePoint at{};
  auto full = ready_cluster();
  full.WarningCount = 5;
  full.UnhealthyPods = 1;
  auto narrow = full;  // a namespaced identity: nodes refused, fewer pods
  narrow.TotalNodes = narrow.ReadyNodes = 0;
  narrow.TotalPods = narrow.RunningPods = 3;
  narrow.Unread = {"nodes"};
  auto other = ready_cluster();
  other.TotalPods = other.RunningPods = 4;
  std::vector<Snapshot> rows{
      HealthySnapshot(context("a-narrow", "https://one\nCA1"), narrow, at),
      HealthySnapshot(context("b-admin", "https://one\nCA1"), full, at),
      OfflineSnapshot(context("c-gone", "https://one\nCA1"), at),
      HealthySnapshot(context("d-admin-again", "https://one\nCA1"), full, at),
      // Same address, another authority: another cluster.
      HealthySnapshot(context("e-other", "https://one\nCA2"), other, at),
      // Unknown identity: a cluster of its own, even beside another unknown.
      HealthySnapshot(context("f-unknown", ""), other, at),
      HealthySnapshot(context("g-unknown", ""), other, at),
  };
  MarkSameClusters(rows);
  struct Want {
    bool counted;
    std::vector<std::string> same;
  } want[] = {
      {false, {"b-admin", "c-gone", "d-admin-again"}},
      {true, {"a-narrow", "c-gone", "d-admin-again"}},
      {false, {"a-narrow", "b-admin", "d-admin-again"}},
      {false, {"a-narrow", "b-admin", "c-gone"}},
      {true, {}},
      {true, {}},
      {true, {}},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].CountedInTotals, want[i].counted) << rows[i].Context.Name;
    EXPECT_EQ(rows[i].SameCluster, want[i].same) << rows[i].Context.Name;
  }
  const auto t = TotalsFor(rows);
  EXPECT_EQ(t.Total, 7);
  EXPECT_EQ(t.Clusters, 4);
  EXPECT_EQ(t.Healthy + t.Degraded, 6);
  EXPECT_EQ(t.Offline, 1);
  EXPECT_EQ(t.TotalNodes, 3 * 4);
  EXPECT_EQ(t.TotalPods, 10 + 3 * 4);
  EXPECT_EQ(t.WarningCount, 5);
  EXPECT_EQ(t.UnhealthyPods, 1);

  // Every context of a cluster offline: one of them is counted, with zeros.
  std::vector<Snapshot> down{OfflineSnapshot(context("x", "https://two\n"), at),
                             OfflineSnapshot(context("y", "https://two\n"), at)};
  MarkSameClusters(down);
  EXPECT_TRUE(down[0].CountedInTotals);
  EXPECT_FALSE(down[1].CountedInTotals);
  EXPECT_EQ(TotalsFor(down).Clusters, 1);
}

TEST(FleetTotals, EachFigureSaysHowManyOfItsClustersItWasReadFrom) {
  const TimePoint at{};
  auto unread = [](std::vector<std::string> parts) {
    auto o = ready_cluster();
    o.Unread = std::move(parts);
    return o;
  };
  struct Case {
    const char* what;
    std::vector<Snapshot> rows;
    ReadFrom want;
  };
  const Case cases[] = {
      {"every part read", {HealthySnapshot(context("a", "https://a\n"), ready_cluster(), at)}, {1, 1, 1, 1}},
      {"a namespaced identity's cluster-wide pods refused",
       {HealthySnapshot(context("a", "https://a\n"), unread({"pods", "nodes"}), at),
        HealthySnapshot(context("b", "https://b\n"), ready_cluster(), at)},
       {1, 1, 2, 2}},
      {"one controller kind refused leaves the workloads total partial",
       {HealthySnapshot(context("a", "https://a\n"), unread({"cronJobs"}), at)},
       {1, 1, 0, 1}},
      {"an offline cluster adds zeros that were not read",
       {OfflineSnapshot(context("a", "https://a\n"), at),
        HealthySnapshot(context("b", "https://b\n"), unread({"events"}), at)},
       {1, 1, 1, 0}},
  };
  for (auto c : cases) {
    MarkSameClusters(c.rows);
    EXPECT_EQ(TotalsFor(c.rows).ReadFrom, c.want) << c.what;
  }
  // The figures of a context not counted (another of its cluster's) are in no total.
  std::vector<Snapshot> twice{HealthySnapshot(context("narrow", "https://a\n"), unread({"pods"}), at),
                              HealthySnapshot(context("wide", "https://a\n"), ready_cluster(), at)};
  MarkSameClusters(twice);
  EXPECT_EQ(TotalsFor(twice).ReadFrom, (ReadFrom{1, 1, 1, 1}));
}

TEST(FleetTotals, AClusterIsItsKubeSystemUIDAndItsAddressOnlyWhereThatWasNotRead) {
  const TimePoint at{};
  struct Row {
    const char* name;
    const char* address;  // server and CA
    const char* uid;      // "" not read
  };
  struct Case {
    const char* what;
    std::vector<Row> rows;
    std::vector<std::vector<std::string>> same;  // per row
    std::vector<std::string> matched;            // per row
    int clusters;
  };
  const Case cases[] = {
      {"a relay: another address, the same UID",
       {{"direct", "https://a\nCA", "u1"}, {"relayed", "https://relay\nCA", "u1"}},
       {{"relayed"}, {"direct"}},
       {match::namespace_uid, match::namespace_uid},
       1},
      {"one address, two UIDs (a cluster made anew behind it): two clusters",
       {{"old", "https://a\nCA", "u1"}, {"new", "https://a\nCA", "u2"}},
       {{}, {}},
       {match::namespace_uid, match::namespace_uid},
       2},
      {"the UID refused to one context: its address joins the context that read it",
       {{"narrow", "https://a\nCA", ""}, {"wide", "https://a\nCA", "u1"}, {"relayed", "https://relay\nCA", "u1"}},
       {{"wide", "relayed"}, {"narrow", "relayed"}, {"narrow", "wide"}},
       {match::server, match::namespace_uid, match::namespace_uid},
       1},
      {"no UID anywhere: the address decides",
       {{"one", "https://a\nCA", ""}, {"two", "https://a\nCA", ""}, {"relayed", "https://relay\nCA", ""}},
       {{"two"}, {"one"}, {}},
       {match::server, match::server, match::server},
       2},
      {"no address and no UID: a cluster of its own", {{"x", "", ""}, {"y", "", ""}}, {{}, {}}, {"", ""}, 2},
  };
  for (const auto& c : cases) {
    std::vector<Snapshot> rows;
    for (const auto& r : c.rows) {
      rows.push_back(HealthySnapshot(context(r.name, r.address), ready_cluster(), at));
      rows.back().ClusterUID = r.uid;
    }
    MarkSameClusters(rows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].SameCluster, c.same[i]) << c.what << ": " << rows[i].Context.Name;
      EXPECT_EQ(rows[i].MatchedBy, c.matched[i]) << c.what << ": " << rows[i].Context.Name;
    }
    const auto t = TotalsFor(rows);
    EXPECT_EQ(t.Clusters, c.clusters) << c.what;
    EXPECT_EQ(t.TotalNodes, 3 * c.clusters) << c.what;
  }
}

}  // namespace
}  // namespace lumavane::domain::fleet
