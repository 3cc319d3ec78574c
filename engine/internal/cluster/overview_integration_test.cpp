// The overview against the local test cluster: a node, pods, an event and
// workloads made by the test, the cache seen from the API server's own
// request counter, and the last good overview while the API server is down.
// Stops the API server, so it runs alone (RUN_SERIAL).

#include <unistd.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>

#include "cluster/manager.hpp"
#include "cluster/testing/store_fixture.hpp"
#include "kube/rest/api_status.hpp"
#include "kube/util/rfc3339.hpp"
#include "logging/logger.hpp"
#include "support/cluster_env.hpp"

namespace lumavane::cluster {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using namespace std::chrono_literals;
using kube::ResourcePath;
using test_cluster::ClusterEnv;

class OverviewOnCluster : public testing::TempHome {
 protected:
  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    TempHome::SetUp();
    for (int i = 0; i < 3; ++i) threads_.emplace_back([this] { io_.run(); });
    auto m = NewManager(ClusterEnv::get().kubeconfig_admin(), io_.get_executor());
    ASSERT_TRUE(m.ok());
    manager_ = std::move(*m);
    context_ = manager_->GetCurrentContext();
    auto client = manager_->GetClientForContext(context_);
    ASSERT_TRUE(client.ok()) << client.error().text();
    client_ = client->client;
    suffix_ = std::to_string(::getpid());
    log_path_ = home() / "engine.log";
    logging::redirect_for_testing(log_path_.string());
  }
  void TearDown() override {
    if (!ns_.empty()) {
      auto gone = run(client_->async_delete(ctx(), ResourcePath::core("namespaces").named(ns_)));
      EXPECT_TRUE(gone.ok()) << gone.error().text();
    }
    if (!node_.empty()) {
      auto gone = run(client_->async_delete(ctx(), ResourcePath::core("nodes").named(node_)));
      EXPECT_TRUE(gone.ok()) << gone.error().text();
    }
    manager_.reset();
    client_.reset();
    work_.reset();
    for (auto& t : threads_) t.join();
    if (!threads_.empty()) TempHome::TearDown();
  }

  static CallContext ctx() { return CallContext::with_timeout(30s); }
  template <class T>
  T run(asio::awaitable<T> op) {
    return asio::co_spawn(asio::make_strand(io_), std::move(op), asio::use_future).get();
  }
  Result<OverviewPtr> overview(std::vector<std::string> namespaces) {
    return run(manager_->async_GetClusterOverview(CallContext::with_timeout(16s), context_, std::move(namespaces)));
  }
  void create(const ResourcePath& path, bj::value object) {
    auto made = run(client_->async_create(ctx(), path, std::move(object)));
    ASSERT_TRUE(made.ok()) << made.error().text();
  }

  // A namespace with two pods on a node of the test's own (tainted, so no
  // one else's pods land there), one pod that cannot be scheduled, a warning
  // event, a deployment scaled to zero and a suspended job.
  void populate() {
    ns_ = "lumavane-overview-" + suffix_;
    node_ = "lumavane-overview-node-" + suffix_;
    ASSERT_EQ(test_cluster::ClusterEnv::get().create_namespace(ns_), "");
    create(ResourcePath::core("nodes"),
           {{"apiVersion", "v1"},
            {"kind", "Node"},
            {"metadata",
             {{"name", node_},
              {"annotations", {{"kwok.x-k8s.io/node", "fake"}}},
              {"labels", {{"node-role.kubernetes.io/overview-test", ""}}}}},
            {"spec",
             {{"taints", bj::array{{{"key", "lumavane.test/overview"}, {"value", "true"}, {"effect", "NoSchedule"}}}}}},
            {"status",
             {{"capacity", {{"cpu", "8"}, {"memory", "16Gi"}, {"pods", "30"}}},
              {"allocatable", {{"cpu", "7500m"}, {"memory", "15Gi"}, {"pods", "30"}}}}}});
    auto pod = [&](const std::string& name, const char* cpu, const char* memory, bool placed) {
      bj::object spec{{"containers", bj::array{{{"name", "app"},
                                                {"image", "registry.example/app:1"},
                                                {"resources", {{"requests", {{"cpu", cpu}, {"memory", memory}}}}}}}},
                      {"tolerations", bj::array{{{"operator", "Exists"}}}}};
      if (placed) {
        spec["nodeName"] = node_;
      } else {
        spec["nodeSelector"] = bj::object{{"lumavane.test/nowhere", "true"}};
      }
      return bj::value{{"apiVersion", "v1"}, {"kind", "Pod"}, {"metadata", {{"name", name}}}, {"spec", spec}};
    };
    create(ResourcePath::core("pods").in(ns_), pod("web-1", "250m", "256Mi", true));
    create(ResourcePath::core("pods").in(ns_), pod("web-2", "500m", "512Mi", true));
    create(ResourcePath::core("pods").in(ns_), pod("stuck", "1", "1Gi", false));
    create(ResourcePath::core("events").in(ns_),
           {{"apiVersion", "v1"},
            {"kind", "Event"},
            {"metadata", {{"name", "web-1.backoff"}}},
            {"type", "Warning"},
            {"reason", "BackOff"},
            {"message", "Back-off restarting failed container"},
            {"count", 3},
            {"source", {{"component", "kubelet"}}},
            {"lastTimestamp", "2024-03-01T10:00:00Z"},
            {"involvedObject", {{"kind", "Pod"}, {"name", "web-1"}, {"namespace", ns_}}}});
    create(ResourcePath::of("apps", "v1", "deployments").in(ns_),
           {{"apiVersion", "apps/v1"},
            {"kind", "Deployment"},
            {"metadata", {{"name", "idle"}}},
            {"spec",
             {{"replicas", 0},
              {"selector", {{"matchLabels", {{"app", "idle"}}}}},
              {"template",
               {{"metadata", {{"labels", {{"app", "idle"}}}}},
                {"spec", {{"containers", bj::array{{{"name", "app"}, {"image", "registry.example/app:1"}}}}}}}}}}});
    create(ResourcePath::of("batch", "v1", "jobs").in(ns_),
           {{"apiVersion", "batch/v1"},
            {"kind", "Job"},
            {"metadata", {{"name", "later"}}},
            {"spec",
             {{"suspend", true},
              {"template",
               {{"spec",
                 {{"restartPolicy", "Never"},
                  {"containers", bj::array{{{"name", "app"}, {"image", "registry.example/app:1"}}}}}}}}}}});
    // KWOK marks placed pods running shortly after.
    for (int i = 0; i < 300; ++i) {
      kube::ListOptions running;
      running.field_selector = "status.phase=Running";
      auto list = run(client_->async_list(ctx(), ResourcePath::core("pods").in(ns_), running));
      if (list && list->at("items").as_array().size() == 2) return;
      std::this_thread::sleep_for(100ms);
    }
    FAIL() << "the placed pods did not start";
  }

  // LIST requests of cron jobs across all namespaces the API server has
  // answered so far; only an all-namespaces overview makes them.
  std::int64_t cluster_cronjob_lists() {
    auto metrics = run(client_->async_get_raw(ctx(), "/metrics"));
    EXPECT_TRUE(metrics.ok());
    if (!metrics) return -1;
    std::int64_t total = 0;
    std::istringstream lines(metrics->body);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("apiserver_request_total{", 0) != 0) continue;
      if (line.find(R"(resource="cronjobs")") == std::string::npos ||
          line.find(R"(scope="cluster")") == std::string::npos || line.find(R"(verb="LIST")") == std::string::npos) {
        continue;
      }
      total += std::stoll(line.substr(line.rfind(' ') + 1));
    }
    return total;
  }

  std::string log_text() const { return testing::read_text(log_path_); }

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  std::vector<std::thread> threads_;
  std::unique_ptr<Manager> manager_;
  std::shared_ptr<kube::Client> client_;
  std::string context_, suffix_, ns_, node_;
  std::filesystem::path log_path_;
};

TEST_F(OverviewOnCluster, NamespaceOverviewOfObjectsTheTestMade) {
  populate();
  auto r = overview({" " + ns_ + " "});
  ASSERT_TRUE(r.ok()) << r.error().text();
  const auto& o = **r;
  EXPECT_EQ(o.ns, ns_);
  EXPECT_EQ(o.totalPods, 3);
  EXPECT_EQ(o.runningPods, 2);
  EXPECT_EQ(o.pendingPods, 1);
  EXPECT_FALSE(o.hasMetrics);
  EXPECT_GE(o.totalNodes, 3);                  // nodes are always cluster-wide
  EXPECT_DOUBLE_EQ(o.allocatedCpuCores, 1.8);  // 1.75 cores, halves away from zero

  const summary::NodeSummary* mine = nullptr;
  for (const auto& n : o.nodes) {
    if (n.name == node_) mine = &n;
  }
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->status, "Ready");
  EXPECT_EQ(mine->roles, std::vector<std::string>{"overview-test"});
  EXPECT_EQ(mine->internalIP, "127.0.0.1");
  EXPECT_EQ(mine->cpuCapacity, "8.0 Cores");
  EXPECT_EQ(mine->cpuAllocated, "750m");
  EXPECT_EQ(mine->cpuPercent, 9);
  EXPECT_EQ(mine->memoryAllocated, "768.0Mi");
  EXPECT_EQ(mine->memoryPercent, 4);
  EXPECT_EQ(mine->podCapacity, 30);
  EXPECT_EQ(mine->activePods, 2);
  EXPECT_TRUE(mine->cpuUsage.empty());

  // The scheduler adds its own warning about the stuck pod (timed now, so
  // newer than the test's event of 2024).
  ASSERT_FALSE(o.warningEvents.empty());
  EXPECT_EQ(o.warningEventCount, static_cast<int>(o.warningEvents.size()));
  const auto& oldest = o.warningEvents.back();
  EXPECT_EQ(oldest.reason, "BackOff");
  EXPECT_EQ(oldest.count, 3);
  EXPECT_EQ(oldest.involvedObjectName, "web-1");
  EXPECT_EQ(oldest.source, "kubelet");
  for (const auto& e : o.warningEvents) EXPECT_EQ(e.type, "Warning");
  EXPECT_EQ(o.workloads.deployments.total, 1);
  EXPECT_EQ(o.workloads.deployments.ready, 1);
  EXPECT_EQ(o.workloads.jobs.total, 1);
  EXPECT_EQ(o.workloads.jobs.ready + o.workloads.jobs.degraded, 0);
}

TEST_F(OverviewOnCluster, SecondCallWithinTheFreshnessDoesNotReachTheApiServer) {
  const auto before = cluster_cronjob_lists();
  // The second call right after the first, nothing between them that a
  // loaded machine could stretch past the freshness.
  auto first = overview({});
  auto second = overview({"all"});
  const auto after_first = cluster_cronjob_lists();
  ASSERT_TRUE(first.ok()) << first.error().text();
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, *first);
  // One fetch for both.
  EXPECT_EQ(after_first, before + 1);

  manager_->InvalidateOverviewCache(context_);
  auto third = overview({});
  ASSERT_TRUE(third.ok());
  EXPECT_NE(*third, *first);
  EXPECT_EQ(cluster_cronjob_lists(), after_first + 1);
}

TEST_F(OverviewOnCluster, LastGoodOverviewWhileTheApiServerIsDown) {
  const auto& cluster = ClusterEnv::get();
  auto good = overview({"kube-system"});
  ASSERT_TRUE(good.ok()) << good.error().text();
  std::this_thread::sleep_for(kOverviewFreshness + 100ms);

  ASSERT_TRUE(cluster.stop_apiserver());
  auto fallback = overview({"kube-system"});
  auto first_time = overview({"default"});
  const bool restarted = cluster.start_apiserver();

  ASSERT_TRUE(fallback.ok()) << fallback.error().text();
  // The last good one, saying it is old and why.
  EXPECT_TRUE((*fallback)->stale);
  EXPECT_EQ((*fallback)->cachedAt, kube::format_rfc3339_local((*good)->readAt));
  EXPECT_EQ((*fallback)->staleReason.rfind("failed to list nodes: ", 0), 0u) << (*fallback)->staleReason;
  EXPECT_EQ((*fallback)->totalPods, (*good)->totalPods);
  const std::string key = context_ + "::kube-system";
  EXPECT_NE(log_text().find("[overview] Node list failed, returning cached overview for '" + key + "': "),
            std::string::npos)
      << log_text();
  ASSERT_FALSE(first_time.ok());
  EXPECT_EQ(first_time.error().text().rfind("failed to list nodes: ", 0), 0u) << first_time.error().text();
  ASSERT_TRUE(restarted);

  // Back up: the next overview after the freshness is fetched again.
  auto again = overview({"kube-system"});
  ASSERT_TRUE(again.ok()) << again.error().text();
  EXPECT_NE(*again, *good);
}

}  // namespace
}  // namespace lumavane::cluster
