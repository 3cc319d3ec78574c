// "clusters.fleetOverview" through the real engine: the local test cluster
// under several context names beside a cluster that refuses connections and
// one that accepts them and never answers.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <random>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "support/hanging_server.hpp"
#include "support/severable_relay.hpp"
#include "testing/engine_session.hpp"

namespace lumavane::workloads_it {
namespace {

const test_cluster::ClusterEnv& env() { return test_cluster::ClusterEnv::get(); }

std::string text(const bj::value& v) { return v.is_string() ? std::string(v.get_string()) : std::string(); }

// A copy of the admin kubeconfig with `names` as more contexts of the same
// cluster and user, `hanging` as contexts of a cluster that accepts and never
// answers, and the context "unreachable" when asked for.
std::string fleet_kubeconfig(const std::filesystem::path& dir, const std::vector<std::string>& names,
                             unsigned short hanging_port, const std::vector<std::string>& hanging = {"hanging"},
                             bool unreachable = true) {
  std::filesystem::create_directories(dir);
  auto copy = (dir / "fleet.kubeconfig").string();
  std::filesystem::copy_file(env().kubeconfig_admin(), copy, std::filesystem::copy_options::overwrite_existing);
  const std::string k = "kubectl --kubeconfig " + shell_quote(copy) + " config ";
  auto view = bj::parse(run(k + "view -o json").out);
  const auto& admin = view.at("contexts").at(0).at("context");
  const std::string cluster = text(admin.at("cluster")), user = text(admin.at("user"));
  std::vector<std::string> commands{"set-cluster hanging --server=" + std::string(test_cluster::kHangingPlaceholder)};
  if (unreachable) {
    commands.push_back("set-cluster unreachable --server=https://127.0.0.1:1");
    commands.push_back("set-context unreachable --cluster=unreachable --user=" + user);
  }
  for (const auto& n : hanging) commands.push_back("set-context " + n + " --cluster=hanging --user=" + user);
  for (const auto& n : names) commands.push_back("set-context " + n + " --cluster=" + cluster + " --user=" + user);
  for (const auto& args : commands) {
    auto r = run(k + args + " 2>&1");
    EXPECT_EQ(r.status, 0) << args << ": " << r.out;
  }
  EXPECT_TRUE(test_cluster::point_at_hanging_server(copy, hanging_port));
  return copy;
}

TEST(FleetOverview, EveryContextSideBySideAndOneHangingClusterCostsOnlyItsOwnLimit) {
  LUMAVANE_REQUIRE_CLUSTER();
  test_cluster::HangingServer hanging;
  const auto dir = std::filesystem::temp_directory_path() / ("lumavane-fleet-it-" + std::to_string(::getpid()));
  const auto kubeconfig = fleet_kubeconfig(dir, {"fleet-a", "fleet-b", "fleet-c"}, hanging.port());
  EngineSession engine(kubeconfig);

  const auto started = std::chrono::steady_clock::now();
  auto result = engine.result("clusters.fleetOverview", "");
  const auto answered = std::chrono::steady_clock::now();
  ASSERT_TRUE(result.is_object());
  // Its own 6 s ended the hanging cluster's read: held to the call's end, it
  // would have kept the answer until the reads' end, 18 s into the call.
  EXPECT_LT(answered, started + 18s);

  const auto& rows = result.at("clusters").as_array();
  std::vector<std::string> names;
  for (const auto& r : rows) names.push_back(text(r.at("contextName")));
  EXPECT_EQ(names,
            (std::vector<std::string>{"fleet-a", "fleet-b", "fleet-c", "hanging", kAdminContext, "unreachable"}));
  const auto fetched = text(result.at("fetchedAt"));
  for (const auto& r : rows) {
    const auto name = text(r.at("contextName"));
    EXPECT_EQ(text(r.at("fetchedAt")), fetched) << name;
    if (name == "hanging" || name == "unreachable") {
      EXPECT_EQ(text(r.at("status")), "offline") << r;
      EXPECT_EQ(r.at("totalNodes"), 0) << r;
      const auto error = text(r.at("error"));
      if (name == "hanging") {
        EXPECT_NE(error.find("deadline exceeded"), std::string::npos) << r;
      } else {
        EXPECT_EQ(error.rfind("failed to list nodes", 0), 0u) << r;
      }
      continue;
    }
    const auto status = text(r.at("status"));
    EXPECT_TRUE(status == "healthy" || status == "degraded") << r;
    EXPECT_FALSE(r.as_object().contains("error")) << r;
    EXPECT_GE(r.at("totalNodes").as_int64(), 2) << r;
    EXPECT_GE(r.at("runningPods").as_int64(), 0) << r;
    EXPECT_EQ(r.at("isCurrent"), name == kAdminContext) << r;
  }
  const auto& totals = result.at("totals");
  EXPECT_EQ(totals.at("total"), 6);
  EXPECT_EQ(totals.at("offline"), 2);
  EXPECT_EQ(totals.at("healthy").as_int64() + totals.at("degraded").as_int64(), 4);
  // Four names of one cluster, one hanging and one refusing: three
  // clusters, the local one's nodes counted once.
  EXPECT_EQ(totals.at("clusters"), 3);
  const auto& admin = *std::find_if(rows.begin(), rows.end(),
                                    [](const bj::value& r) { return text(r.at("contextName")) == kAdminContext; });
  EXPECT_EQ(admin.at("sameClusterAs"), (bj::array{"fleet-a", "fleet-b", "fleet-c"})) << admin;
  int counted = 0;
  for (const auto& r : rows) {
    if (text(r.at("contextName")).starts_with("fleet-") || text(r.at("contextName")) == kAdminContext)
      counted += r.at("countedInTotals").as_bool() ? 1 : 0;
  }
  EXPECT_EQ(counted, 1);
  EXPECT_EQ(totals.at("totalNodes"), admin.at("totalNodes"));

  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

TEST(FleetOverview, ManyHangingContextsStillLeaveTheReachableOnesTheirRowsWithinTheMethodsLimit) {
  LUMAVANE_REQUIRE_CLUSTER();
  test_cluster::HangingServer hanging;
  const auto dir = std::filesystem::temp_directory_path() / ("lumavane-fleet-many-it-" + std::to_string(::getpid()));
  // 25 stale contexts first in the order, then the admin context and four
  // more names of the local cluster, read last.
  std::vector<std::string> stale, reachable;
  for (int i = 0; i < 25; ++i) stale.push_back("a-stale-" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  for (int i = 0; i < 4; ++i) reachable.push_back("zz-reachable-" + std::to_string(i));
  const auto kubeconfig = fleet_kubeconfig(dir, reachable, hanging.port(), stale, false);
  EngineSession engine(kubeconfig);

  auto result = engine.result("clusters.fleetOverview", "");
  ASSERT_TRUE(result.is_object()) << result;

  const auto& rows = result.at("clusters").as_array();
  ASSERT_EQ(rows.size(), 30u);
  int offline = 0, online = 0;
  for (const auto& r : rows) {
    const auto name = text(r.at("contextName"));
    const auto status = text(r.at("status"));
    if (name.starts_with("a-stale-")) {
      ++offline;
      EXPECT_EQ(status, "offline") << r;
      // Read, and ended by its own limit: every context got its turn before
      // the reads had to end for the answer to make the method's limit.
      EXPECT_NE(text(r.at("error")).find("deadline exceeded"), std::string::npos) << r;
    } else {
      ++online;
      EXPECT_TRUE(status == "healthy" || status == "degraded") << r;
      EXPECT_GE(r.at("totalNodes").as_int64(), 2) << r;
    }
  }
  EXPECT_EQ(offline, 25);
  EXPECT_EQ(online, 5);
  EXPECT_EQ(result.at("totals").at("offline"), 25);

  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

std::string run_suffix() {
  std::random_device rd;
  return std::to_string(::getpid()) + "-" + std::to_string(rd() % 100000);
}

// A running pod whose only container crash-loops, reported as a kubelet
// would (the fake nodes run every pod at once), beside a healthy one.
void crash_loop_beside_a_healthy_pod(const Kubectl& admin, const std::string& ns) {
  for (const char* name : {"web", "checkout-worker"}) {
    auto r = admin.apply(ns, "apiVersion: v1\nkind: Pod\nmetadata:\n  name: " + std::string(name) +
                                 "\nspec:\n  containers:\n  - name: app\n    image: registry.example/app:1\n");
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_TRUE(eventually([&] {
      auto p = admin.get(ns, std::string("pod ") + name);
      return !p.is_null() && bj::serialize(p.at("status")).find(R"("phase":"Running")") != std::string::npos;
    })) << name;
  }
  const std::string status =
      R"({"status":{"phase":"Running","conditions":[{"type":"Ready","status":"False","reason":"ContainersNotReady"}],)"
      R"("containerStatuses":[{"name":"app","image":"registry.example/app:1","imageID":"","ready":false,)"
      R"("restartCount":7,"state":{"waiting":{"reason":"CrashLoopBackOff","message":"back-off 5m0s"}},)"
      R"("lastState":{"terminated":{"exitCode":1,"reason":"Error"}}}]}})";
  auto r = admin("patch pod -n " + shell_quote(ns) + " checkout-worker --subresource=status --type=merge -p " +
                 shell_quote(status));
  ASSERT_EQ(r.status, 0) << r.out;
}

// The pods of `ns` whose Ready condition kubectl does not report True.
std::vector<std::string> not_ready_pods(const Kubectl& admin, const std::string& ns) {
  std::vector<std::string> out;
  auto list = admin.get(ns, "pods");
  for (const auto& p : list.at("items").as_array()) {
    bool ready = false;
    if (const auto* conditions = p.at("status").as_object().if_contains("conditions")) {
      for (const auto& c : conditions->as_array())
        ready = ready || (text(c.at("type")) == "Ready" && text(c.at("status")) == "True");
    }
    if (!ready) out.push_back(text(p.at("metadata").at("name")));
  }
  return out;
}

TEST(PodHealth, ACrashLoopingRunningPodIsUnhealthyInTheOverviewAndTheFleet) {
  LUMAVANE_REQUIRE_CLUSTER();
  const Kubectl admin(env().kubeconfig_admin());
  TestNamespace ns(admin, "fleet-health-it-" + run_suffix());
  crash_loop_beside_a_healthy_pod(admin, ns.name());
  ASSERT_EQ(not_ready_pods(admin, ns.name()), std::vector<std::string>{"checkout-worker"});

  EngineSession engine(env().kubeconfig_all());
  auto overview = engine.result("clusters.overview",
                                bj::serialize(bj::object{{"contextName", kAdminContext}, {"namespace", ns.name()}}));
  ASSERT_TRUE(overview.is_object()) << overview;
  // Running by phase, both; the one kubectl reports not ready is counted
  // once, as unhealthy, and the other as running, as the Pods screen counts.
  EXPECT_EQ(overview.at("runningPods"), 1) << overview;
  EXPECT_EQ(overview.at("unhealthyPods"), 1) << overview;
  const auto& listed = overview.at("unhealthyPodList").as_array();
  ASSERT_EQ(listed.size(), 1u) << overview;
  EXPECT_EQ(text(listed[0].at("name")), "checkout-worker");
  EXPECT_EQ(text(listed[0].at("namespace")), ns.name());
  EXPECT_EQ(text(listed[0].at("status")), "CrashLoopBackOff");
  EXPECT_EQ(text(listed[0].at("ready")), "0/1");
  EXPECT_EQ(listed[0].at("restarts"), 7);
  // The pod list gives the same pod the status the interface's rule reads.
  auto pods =
      engine.result("pods.list", bj::serialize(bj::object{{"contextName", kAdminContext}, {"namespace", ns.name()}}));
  std::string worker_status;
  for (const auto& p : pods.at("items").as_array())
    if (text(p.at("name")) == "checkout-worker") worker_status = text(p.at("status"));
  EXPECT_EQ(worker_status, "CrashLoopBackOff") << pods;

  // In one namespace each node's own pods stand beside the namespace's.
  int share = 0;
  for (const auto& n : overview.at("nodes").as_array()) {
    share += static_cast<int>(n.at("namespacePods").as_int64());
    EXPECT_GE(n.at("activePods").as_int64(), n.at("namespacePods").as_int64()) << n;
  }
  EXPECT_EQ(share, 2) << overview;

  // The fleet over the admin, restricted, token and exec contexts of the one
  // cluster: one cluster, counted from the admin's reading, degraded by the
  // crash-looping pod.
  auto fleet = engine.result("clusters.fleetOverview", "");
  ASSERT_TRUE(fleet.is_object()) << fleet;
  const auto& rows = fleet.at("clusters").as_array();
  ASSERT_EQ(rows.size(), 4u) << fleet;
  const bj::value* counted = nullptr;
  for (const auto& r : rows) {
    EXPECT_EQ(r.at("sameClusterAs").as_array().size(), 3u) << r;
    if (r.at("countedInTotals").as_bool()) {
      EXPECT_EQ(counted, nullptr) << "two rows counted for one cluster";
      counted = &r;
    }
  }
  ASSERT_NE(counted, nullptr);
  EXPECT_EQ(text(counted->at("contextName")), kAdminContext);
  EXPECT_EQ(text(counted->at("status")), "degraded") << *counted;
  EXPECT_GE(counted->at("unhealthyPods").as_int64(), 1) << *counted;
  const auto& totals = fleet.at("totals");
  EXPECT_EQ(totals.at("total"), 4);
  EXPECT_EQ(totals.at("clusters"), 1);
  for (const char* member :
       {"totalNodes", "readyNodes", "totalPods", "runningPods", "failedPods", "warningCount", "unhealthyPods"}) {
    EXPECT_EQ(totals.at(member), counted->at(member)) << member;
  }
}

// A namespace-scoped identity's fleet: the totals say which of their
// figures hold no cluster at all, as kubectl's refusals say.
TEST(FleetOverview, TotalsOfFiguresTheIdentityMayNotReadAreReadFromNoCluster) {
  LUMAVANE_REQUIRE_CLUSTER();
  const Kubectl as_restricted(env().kubeconfig_restricted());
  const auto nodes = as_restricted("auth can-i list nodes");
  const auto pods = as_restricted("auth can-i list pods --all-namespaces");
  ASSERT_TRUE(nodes.out.ends_with("no\n")) << nodes.out;
  EngineSession engine(env().kubeconfig_restricted());
  auto result = engine.result("clusters.fleetOverview", "");
  ASSERT_TRUE(result.is_object()) << result;
  const auto& totals = result.at("totals");
  EXPECT_EQ(totals.at("clusters"), 1) << totals;
  EXPECT_EQ(totals.at("readFrom").at("nodes"), 0) << totals;
  EXPECT_EQ(totals.at("readFrom").at("pods"), pods.out.ends_with("no\n") ? 0 : 1) << pods.out << totals;
}

// What the restricted identity may not read is named, not counted.
TEST(PodHealth, TheFiguresARestrictedIdentityCannotReadAreNamedUnread) {
  LUMAVANE_REQUIRE_CLUSTER();
  const Kubectl as_restricted(env().kubeconfig_restricted());
  const auto nodes = as_restricted("auth can-i list nodes");
  ASSERT_TRUE(nodes.out.ends_with("no\n")) << nodes.out;
  EngineSession engine(env().kubeconfig_restricted());
  auto overview =
      engine.result("clusters.overview", bj::serialize(bj::object{{"namespace", env().restricted_namespace()}}));
  ASSERT_TRUE(overview.is_object()) << overview;
  const auto& figures = overview.at("unreadFigures").as_array();
  for (const char* member : {"totalNodes", "readyNodes", "totalCpuCores", "totalMemoryGiB", "podCapacity", "nodes"})
    EXPECT_NE(std::find(figures.begin(), figures.end(), bj::value(member)), figures.end()) << member << overview;
  // Its pods it may read: their figures are counts.
  EXPECT_EQ(std::find(figures.begin(), figures.end(), bj::value("totalPods")), figures.end()) << overview;
}

const bj::value& row_named(const bj::value& result, const std::string& name) {
  const auto& rows = result.at("clusters").as_array();
  auto it =
      std::find_if(rows.begin(), rows.end(), [&](const bj::value& r) { return text(r.at("contextName")) == name; });
  static const bj::value none;
  return it == rows.end() ? none : *it;
}

// Every context of the local cluster, and one more through a relay: another
// address of the same API server, which only the kube-system namespace's UID
// tells apart from another cluster.
TEST(FleetOverview, OneClusterReachedByTwoAddressesIsOneClusterByItsKubeSystemUID) {
  LUMAVANE_REQUIRE_CLUSTER();
  const auto [host, port] = api_server_address();
  test_cluster::SeverableRelay relay(host, port);
  const auto dir = std::filesystem::temp_directory_path() / ("lumavane-fleet-uid-it-" + run_suffix());
  std::filesystem::create_directories(dir);
  const auto kubeconfig = (dir / "all.kubeconfig").string();
  std::filesystem::copy_file(env().kubeconfig_all(), kubeconfig);
  const Kubectl kubectl(kubeconfig);
  const auto contexts = kubectl("config get-contexts -o name");
  ASSERT_EQ(contexts.status, 0) << contexts.out;
  // The relayed context: the admin's user on a cluster entry of the relay's address.
  const auto admin_user = kubectl("config view -o " + shell_quote("jsonpath={.contexts[?(@.name==\"" +
                                                                  std::string(kAdminContext) + "\")].context.user}"));
  ASSERT_FALSE(admin_user.out.empty()) << admin_user.out;
  for (const auto& args : {"config set-cluster relay --server=https://127.0.0.1:" + std::to_string(relay.port()) +
                               " --certificate-authority=" + env().ca_file() + " --embed-certs",
                           "config set-context relayed --cluster=relay --user=" + admin_user.out}) {
    auto r = kubectl(args);
    ASSERT_EQ(r.status, 0) << args << ": " << r.out;
  }
  // The oracle: the UID each context reads, or the refusal.
  std::map<std::string, std::string> uids;
  std::vector<std::string> names;
  {
    std::istringstream lines(contexts.out + "relayed\n");
    for (std::string name; std::getline(lines, name);) {
      if (name.empty()) continue;
      names.push_back(name);
      auto uid = kubectl("--context " + name + " get namespace kube-system -o jsonpath={.metadata.uid}");
      if (uid.status == 0) uids[name] = uid.out;
    }
  }
  ASSERT_TRUE(uids.count("relayed")) << "the relay does not reach the API server";
  ASSERT_LT(uids.size(), names.size()) << "every identity reads kube-system: the address rule goes untested";
  const auto node_count = kubectl("--context " + std::string(kAdminContext) + " get nodes -o name");
  const auto nodes = std::count(node_count.out.begin(), node_count.out.end(), '\n');

  EngineSession engine(kubeconfig);
  auto result = engine.result("clusters.fleetOverview", "");
  ASSERT_TRUE(result.is_object()) << result;
  for (const auto& name : names) {
    const auto& row = row_named(result, name);
    ASSERT_TRUE(row.is_object()) << name << result;
    auto others = names;
    std::erase(others, name);
    bj::array same;
    for (const auto& o : others) same.emplace_back(o);
    EXPECT_EQ(row.at("sameClusterAs"), same) << row;
    if (uids.count(name)) {
      EXPECT_EQ(text(row.at("clusterUid")), uids[name]) << row;
      EXPECT_EQ(text(row.at("clusterMatch")), "namespaceUid") << row;
    } else {
      EXPECT_FALSE(row.as_object().contains("clusterUid")) << row;
      EXPECT_EQ(text(row.at("clusterMatch")), "server") << row;
    }
  }
  EXPECT_EQ(result.at("totals").at("clusters"), 1) << result.at("totals");
  EXPECT_EQ(result.at("totals").at("totalNodes"), nodes) << result.at("totals");

  // The relay gone, the relayed context cannot name its cluster: it is known
  // by its address alone, an offline cluster of its own.
  relay.cut();
  bj::value after;
  ASSERT_TRUE(eventually([&] {
    after = engine.result("clusters.fleetOverview", "");
    return after.is_object() && text(row_named(after, "relayed").at("status")) == "offline";
  })) << after;
  const auto& gone = row_named(after, "relayed");
  EXPECT_FALSE(gone.as_object().contains("clusterUid")) << gone;
  EXPECT_EQ(text(gone.at("clusterMatch")), "server") << gone;
  EXPECT_FALSE(gone.as_object().contains("sameClusterAs")) << gone;
  EXPECT_EQ(after.at("totals").at("clusters"), 2) << after.at("totals");
  EXPECT_EQ(after.at("totals").at("totalNodes"), nodes) << after.at("totals");
  // Its zeros are no counts: every figure comes from the one cluster read,
  // where the context counted for it read that part.
  const auto& rows_after = after.at("clusters").as_array();
  const auto counted = std::find_if(rows_after.begin(), rows_after.end(), [](const bj::value& r) {
    return text(r.at("contextName")) != "relayed" && r.at("countedInTotals").as_bool();
  });
  ASSERT_NE(counted, rows_after.end()) << after;
  const auto* unread = counted->as_object().if_contains("unread");
  const auto read = [&](std::initializer_list<const char*> parts) {
    for (const char* part : parts) {
      if (unread &&
          std::find(unread->as_array().begin(), unread->as_array().end(), bj::value(part)) != unread->as_array().end())
        return 0;
    }
    return 1;
  };
  const bj::object want{
      {"nodes", read({"nodes"})},
      {"pods", read({"pods"})},
      {"workloads", read({"deployments", "replicaSets", "statefulSets", "daemonSets", "jobs", "cronJobs"})},
      {"events", read({"events"})}};
  EXPECT_EQ(after.at("totals").at("readFrom"), want) << after.at("totals");

  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace lumavane::workloads_it
