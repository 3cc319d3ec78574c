// "clusters.fleetOverview" through the real engine: the local test cluster
// under several context names beside a cluster that refuses connections and
// one that accepts them and never answers.

#include <chrono>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "support/hanging_server.hpp"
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
  EXPECT_GE(totals.at("totalNodes").as_int64(), 8);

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

}  // namespace
}  // namespace lumavane::workloads_it
