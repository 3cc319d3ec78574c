// The overview fetch through the Manager against an in-process API server:
// which requests go out, the warning-events fallback, the metrics, the cache
// in front of them and the fallback to the last good overview.

#include <atomic>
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
#include "json/write.hpp"
#include "kube/transport/testing/test_certs.hpp"
#include "kube/transport/testing/test_server.hpp"
#include "kube/util/rfc3339.hpp"
#include "logging/logger.hpp"

namespace lumavane::cluster {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kube::testing::RecordedRequest;
using kube::testing::TestResponse;

std::string forbidden(const std::string& resource) {
  return R"({"kind":"Status","code":403,"reason":"Forbidden","message":")" + resource +
         R"( is forbidden: User \"u\" cannot list resource \")" + resource + R"(\""})";
}

// Warning events `first` to `first + n - 1` of 210, minutes apart and out of
// order, so the newest are spread over both pages.
std::string warnings(int first, int n) {
  std::string items;
  for (int i = first; i < first + n; ++i) {
    const int minute = (i * 37) % 210;
    if (!items.empty()) items += ",";
    items += R"({"type":"Warning","reason":"W)" + std::to_string(minute) + R"(","lastTimestamp":"2024-03-0)" +
             std::to_string(1 + minute / 60) + "T10:" + (minute % 60 < 10 ? "0" : "") + std::to_string(minute % 60) +
             R"(:00Z"})";
  }
  return items;
}

TestResponse answer(unsigned status, std::string body) {
  TestResponse r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = std::move(body);
  return r;
}

std::string list(const std::string& items) { return R"({"metadata":{},"items":[)" + items + "]}"; }

std::string base64(const std::string& s) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < s.size(); i += 3) {
    unsigned v = (unsigned char)s[i] << 16 | (unsigned char)s[i + 1] << 8 | (unsigned char)s[i + 2];
    out += {abc[v >> 18], abc[(v >> 12) & 63], abc[(v >> 6) & 63], abc[v & 63]};
  }
  if (i + 1 == s.size()) {
    unsigned v = (unsigned char)s[i] << 16;
    out += {abc[v >> 18], abc[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == s.size()) {
    unsigned v = (unsigned char)s[i] << 16 | (unsigned char)s[i + 1] << 8;
    out += {abc[v >> 18], abc[(v >> 12) & 63], abc[(v >> 6) & 63], '='};
  }
  return out;
}

// What the fake API server answers; tests switch failures on and off.
struct Cluster {
  std::atomic<bool> nodes_fail{false};
  std::atomic<bool> pods_fail{false};
  std::atomic<bool> selector_refused{true};
  std::atomic<bool> with_metrics{true};
  std::atomic<int> delay_ms{0};
  // Only the pod list takes this long (a cluster of 150,000 pods).
  std::atomic<int> pods_delay_ms{0};
  // The identity may not list nodes, or events.
  std::atomic<bool> nodes_forbidden{false};
  std::atomic<bool> events_forbidden{false};
  // 150 warnings on a first page and 60 on a second.
  std::atomic<bool> many_warnings{false};

  TestResponse operator()(const RecordedRequest& r) const {
    auto t = r.target;
    auto res = [&]() -> TestResponse {
      if (t == "/api/v1/nodes") {
        if (nodes_fail) return answer(500, R"({"kind":"Status","code":500,"message":"etcd is down"})");
        if (nodes_forbidden) return answer(403, forbidden("nodes"));
        return answer(200, list(R"({"metadata":{"name":"n1"},"status":{"capacity":{"cpu":"4","memory":"8Gi"},
            "allocatable":{"cpu":"4","memory":"8Gi"},"conditions":[{"type":"Ready","status":"True"}]}})"));
      }
      // Two pages: the second is asked for with the first one's token.
      if (t == "/api/v1/pods?limit=25000" || t == "/api/v1/namespaces/shop/pods?limit=25000") {
        if (pods_fail) return answer(503, R"({"kind":"Status","code":503,"message":"too busy"})");
        return answer(200, R"({"metadata":{"continue":"page-2"},"items":[{"metadata":{"name":"p1"},"spec":{
            "nodeName":"n1","containers":[{"resources":{"requests":{"cpu":"1","memory":"2Gi"}}}]},
            "status":{"phase":"Running","containerStatuses":[{"ready":true,"state":{"running":{}}}]}}]})");
      }
      if (t == "/api/v1/pods?limit=25000&continue=page-2" ||
          t == "/api/v1/namespaces/shop/pods?limit=25000&continue=page-2") {
        return answer(200, list(R"({"metadata":{"name":"p2"},"status":{"phase":"Pending"}})"));
      }
      if (t.find("/events") != std::string::npos && events_forbidden) return answer(403, forbidden("events"));
      if (many_warnings && t == "/api/v1/events?fieldSelector=type%3DWarning&limit=5000") {
        return answer(200, R"({"metadata":{"continue":"ev-2"},"items":[)" + warnings(0, 150) + "]}");
      }
      if (many_warnings && t == "/api/v1/events?fieldSelector=type%3DWarning&limit=5000&continue=ev-2") {
        return answer(200, list(warnings(150, 60)));
      }
      if (t.rfind("/api/v1/events?fieldSelector=", 0) == 0 ||
          t.rfind("/api/v1/namespaces/shop/events?fieldSelector=", 0) == 0) {
        if (selector_refused)
          return answer(400, R"({"kind":"Status","code":400,"message":"field label not supported"})");
        return answer(200, list(R"({"type":"Warning","reason":"Selected","lastTimestamp":"2024-03-01T10:00:00Z"})"));
      }
      if (t == "/api/v1/events?limit=5000" || t == "/api/v1/namespaces/shop/events?limit=5000") {
        return answer(200, list(R"({"type":"Normal","reason":"Pulled"},
            {"type":"Warning","reason":"BackOff","lastTimestamp":"2024-03-01T10:00:00Z"},
            {"type":"Warning","reason":"Failed","lastTimestamp":"2024-03-01T11:00:00Z"})"));
      }
      if (t == "/apis/metrics.k8s.io/v1beta1/nodes") {
        if (!with_metrics)
          return answer(404,
                        R"({"kind":"Status","code":404,"message":"the server could not find the requested resource"})");
        return answer(200, list(R"({"metadata":{"name":"n1"},"usage":{"cpu":"1500m","memory":"1Gi"}})"));
      }
      if (t == "/apis/apps/v1/deployments" || t == "/apis/apps/v1/namespaces/shop/deployments") {
        return answer(
            200,
            list(
                R"({"metadata":{"namespace":"shop","name":"web"},"spec":{"replicas":3},"status":{"readyReplicas":1}})"));
      }
      if (t == "/apis/batch/v1/jobs" || t == "/apis/batch/v1/namespaces/shop/jobs") {
        return answer(500, R"({"kind":"Status","code":500})");
      }
      return answer(200, list(""));
    }();
    res.delay = std::chrono::milliseconds(delay_ms.load());
    if (t.find("/pods?") != std::string::npos) res.delay += std::chrono::milliseconds(pods_delay_ms.load());
    return res;
  }
};

class OverviewFetch : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    kube::testing::TestServer::Options o;
    o.cert_pem = pki_.server().cert_pem;
    o.key_pem = pki_.server().key_pem;
    server_ = std::make_unique<kube::testing::TestServer>(o, [this](const RecordedRequest& r) { return cluster_(r); });
    config_path_ = home() / "config";
    write_config("fake");
    for (int i = 0; i < 3; ++i) threads_.emplace_back([this] { io_.run(); });
    auto m = NewManager(config_path_.string(), io_.get_executor());
    ASSERT_TRUE(m.ok());
    manager_ = std::move(*m);
    log_path_ = home() / "engine.log";
    logging::redirect_for_testing(log_path_.string());
  }
  void TearDown() override {
    manager_.reset();
    work_.reset();
    for (auto& t : threads_) t.join();
    TempHome::TearDown();
  }

  void write_config(const std::string& context) {
    std::ofstream(config_path_) << "apiVersion: v1\nkind: Config\ncurrent-context: " << context
                                << "\nclusters:\n- name: c\n  cluster:\n    server: https://127.0.0.1:"
                                << server_->port() << "\n    certificate-authority-data: " << base64(pki_.ca_pem())
                                << "\nusers:\n- name: u\n  user:\n    token: t\ncontexts:\n- name: " << context
                                << "\n  context: {cluster: c, user: u}\n";
  }

  std::future<Result<OverviewPtr>> start(const std::string& context, std::vector<std::string> namespaces = {}) {
    return asio::co_spawn(asio::make_strand(io_),
                          manager_->async_GetClusterOverview(CallContext::with_timeout(16s), context, namespaces),
                          asio::use_future);
  }
  Result<OverviewPtr> overview(const std::string& context, std::vector<std::string> namespaces = {}) {
    return start(context, std::move(namespaces)).get();
  }
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& r : server_->requests()) out.push_back(r.target);
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string log_text() const { return testing::read_text(log_path_); }

  kube::testing::TestPki pki_;
  Cluster cluster_;
  std::unique_ptr<kube::testing::TestServer> server_;
  fs::path config_path_;
  fs::path log_path_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  std::vector<std::thread> threads_;
  std::unique_ptr<Manager> manager_;
};

TEST_F(OverviewFetch, TenRequestsSummarisedWithTheWarningEventsFallback) {
  auto r = overview("fake", {"shop"});
  ASSERT_TRUE(r.ok()) << r.error().text();
  const auto& o = **r;
  EXPECT_EQ(o.contextName, "fake");
  EXPECT_EQ(o.ns, "shop");
  EXPECT_EQ(o.totalPods, 2);
  EXPECT_EQ(o.runningPods, 1);
  EXPECT_EQ(o.pendingPods, 1);
  EXPECT_TRUE(o.hasMetrics);
  EXPECT_EQ(o.cpuUsagePercent, 38);  // 1500m of 4
  EXPECT_EQ(o.warningEventCount, 2);
  ASSERT_EQ(o.warningEvents.size(), 2u);
  EXPECT_EQ(o.warningEvents[0].reason, "Failed");
  EXPECT_EQ(o.workloads.deployments.degraded, 1);
  // A failed list is no count: it is named unread, with its reason.
  EXPECT_EQ(o.workloads.jobs.total, 0);
  ASSERT_EQ(o.unread.size(), 1u);
  EXPECT_EQ(o.unread[0].name, "jobs");
  EXPECT_EQ(o.unread[0].code, "K8S_CONNECTION_FAILED");
  EXPECT_FALSE(o.stale);
  EXPECT_EQ(targets(), (std::vector<std::string>{
                           "/api/v1/namespaces/shop/events?fieldSelector=type%3DWarning&limit=5000",
                           "/api/v1/namespaces/shop/events?limit=5000",
                           "/api/v1/namespaces/shop/pods?limit=25000",
                           "/api/v1/namespaces/shop/pods?limit=25000&continue=page-2",
                           "/api/v1/nodes",
                           // The pods of every namespace, for the nodes' own figures.
                           "/api/v1/pods?limit=25000",
                           "/api/v1/pods?limit=25000&continue=page-2",
                           "/apis/apps/v1/namespaces/shop/daemonsets",
                           "/apis/apps/v1/namespaces/shop/deployments",
                           "/apis/apps/v1/namespaces/shop/replicasets",
                           "/apis/apps/v1/namespaces/shop/statefulsets",
                           "/apis/batch/v1/namespaces/shop/cronjobs",
                           "/apis/batch/v1/namespaces/shop/jobs",
                           "/apis/metrics.k8s.io/v1beta1/nodes",
                       }));
}

TEST_F(OverviewFetch, SelectorAnsweredAndNoMetricsService) {
  cluster_.selector_refused = false;
  cluster_.with_metrics = false;
  auto r = overview("fake");
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_FALSE((*r)->hasMetrics);
  EXPECT_EQ((*r)->warningEventCount, 1);
  EXPECT_EQ((*r)->warningEvents[0].reason, "Selected");
  auto text = json::write(json::to_value(**r));
  for (const char* member : {"usedCpuCores", "cpuUsage", "usedMemoryGiB", "memoryUsage"}) {
    EXPECT_EQ(text.find(member), std::string::npos) << member << " in " << text;
  }
  EXPECT_EQ(server_->requests().size(), 11u);  // the pods come in two pages
}

TEST_F(OverviewFetch, CachedForTheFreshnessAndOneFetchForConcurrentCalls) {
  cluster_.delay_ms = 150;
  std::vector<std::future<Result<OverviewPtr>>> calls;
  for (int i = 0; i < 4; ++i) calls.push_back(start("fake", {i % 2 ? "all" : ""}));
  std::vector<OverviewPtr> got;
  for (auto& c : calls) {
    auto r = c.get();
    ASSERT_TRUE(r.ok()) << r.error().text();
    got.push_back(*r);
  }
  for (const auto& p : got) EXPECT_EQ(p, got[0]);
  const auto after_first = server_->requests().size();
  EXPECT_EQ(after_first, 12u);

  auto again = overview("fake");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, got[0]);
  EXPECT_EQ(server_->requests().size(), after_first);

  // Another key fetches; invalidating the context drops both.
  ASSERT_TRUE(overview("fake", {"shop"}).ok());
  // A namespace's overview also reads the pods of every namespace (two
  // pages) for its nodes.
  const std::size_t node_pods = 2;
  EXPECT_EQ(server_->requests().size(), 2 * after_first + node_pods);
  manager_->InvalidateOverviewCache("fake");
  auto fresh = overview("fake");
  ASSERT_TRUE(fresh.ok());
  EXPECT_NE(*fresh, got[0]);
  EXPECT_EQ(server_->requests().size(), 3 * after_first + node_pods);

  // An endpoint repair drops the context's overviews too.
  ASSERT_TRUE(manager_->UpdateEndpoint("fake", "https://127.0.0.1:" + server_->port(), std::nullopt).ok());
  auto repaired = overview("fake");
  ASSERT_TRUE(repaired.ok()) << repaired.error().text();
  EXPECT_NE(*repaired, *fresh);
  EXPECT_EQ(server_->requests().size(), 4 * after_first + node_pods);
}

TEST_F(OverviewFetch, FirstCallFailuresAnswerTheError) {
  struct Case {
    const char* name;
    bool nodes_fail;
    bool pods_fail;
    std::string context;
    std::string error;
  } cases[] = {
      {"nodes before pods", true, true, "fake", "failed to list nodes: etcd is down"},
      {"pods", false, true, "fake", "failed to list cluster pods: too busy"},
      {"no such context", false, false, "ghost", ""},
  };
  for (const auto& c : cases) {
    cluster_.nodes_fail = c.nodes_fail;
    cluster_.pods_fail = c.pods_fail;
    auto r = overview(c.context);
    ASSERT_FALSE(r.ok()) << c.name;
    if (!c.error.empty()) {
      EXPECT_EQ(r.error().text(), c.error) << c.name;
    } else {
      // The client's own error, unchanged.
      auto client = manager_->GetClientForContext(c.context);
      ASSERT_FALSE(client.ok());
      EXPECT_EQ(r.error().text(), client.error().text()) << c.name;
    }
  }
  EXPECT_EQ(log_text().find("[overview]"), std::string::npos);
}

// The last good overview, marked old: when it was read and why it is not new.
void expect_stale(const Result<OverviewPtr>& r, const OverviewPtr& good, const std::string& reason) {
  ASSERT_TRUE(r.ok()) << r.error().text();
  const auto& o = **r;
  EXPECT_TRUE(o.stale);
  EXPECT_EQ(o.staleReason, reason);
  EXPECT_EQ(o.cachedAt, kube::format_rfc3339_local(good->readAt));
  EXPECT_FALSE(good->stale);
  auto unmarked = json::to_value(o);
  for (const char* member : {"stale", "cachedAt", "staleReason"}) unmarked.as_object().erase(member);
  EXPECT_EQ(unmarked, json::to_value(*good));
}

TEST_F(OverviewFetch, StaleOverviewServesAFailingCluster) {
  auto good = overview("fake");
  ASSERT_TRUE(good.ok()) << good.error().text();
  std::this_thread::sleep_for(kOverviewFreshness + 100ms);

  cluster_.nodes_fail = true;
  expect_stale(overview("fake"), *good, "failed to list nodes: etcd is down");
  cluster_.nodes_fail = false;
  cluster_.pods_fail = true;
  expect_stale(overview("fake"), *good, "failed to list cluster pods: too busy");

  // The context is gone from the kubeconfig: its client cannot be built.
  write_config("renamed");
  ASSERT_TRUE(manager_->ReloadConfig().ok());
  auto client = manager_->GetClientForContext("fake");
  ASSERT_FALSE(client.ok());
  expect_stale(overview("fake"), *good, client.error().text());

  const auto log = log_text();
  EXPECT_NE(log.find("[overview] Node list failed, returning cached overview for 'fake': etcd is down"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[overview] Pod list failed, returning cached overview for 'fake': too busy"), std::string::npos)
      << log;
  EXPECT_NE(log.find("[overview] Using cached overview for 'fake' due to client error: "), std::string::npos) << log;
}

TEST_F(OverviewFetch, RefusedNodesAndEventsAreUnreadAndTheRestIsAnswered) {
  cluster_.nodes_forbidden = true;
  cluster_.events_forbidden = true;
  auto r = overview("fake", {"shop"});
  ASSERT_TRUE(r.ok()) << r.error().text();
  const auto& o = **r;
  EXPECT_EQ(o.totalNodes, 0);
  EXPECT_EQ(o.totalPods, 2);
  EXPECT_EQ(o.workloads.deployments.degraded, 1);
  EXPECT_FALSE(o.stale);
  std::vector<std::string> names;
  for (const auto& part : o.unread) names.push_back(part.name);
  EXPECT_EQ(names, (std::vector<std::string>{"nodes", "events", "jobs"}));
  EXPECT_EQ(o.unread[0].code, "K8S_FORBIDDEN");
  EXPECT_EQ(o.unread[0].message, R"(nodes is forbidden: User "u" cannot list resource "nodes")");
  EXPECT_EQ(o.unread[1].code, "K8S_FORBIDDEN");
  // A refused list is not asked for again without the selector.
  for (const auto& t : targets()) EXPECT_EQ(t.find("events?limit"), std::string::npos) << t;
  auto text = json::write(json::to_value(o));
  EXPECT_NE(text.find(R"("unread":[{"name":"nodes","code":"K8S_FORBIDDEN","message":"nodes is forbidden)"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("stale"), std::string::npos) << text;
  // The refusal is the server's answer, not a failure: it is cached as any.
  EXPECT_EQ(*overview("fake", {"shop"}), *r);
}

TEST_F(OverviewFetch, APodListPastTheLimitLeavesThePodsUnreadOnAReachedCluster) {
  cluster_.pods_delay_ms = 3000;
  auto r =
      asio::co_spawn(asio::make_strand(io_),
                     manager_->async_GetClusterOverview(CallContext::with_timeout(1s), "fake", {}), asio::use_future)
          .get();
  ASSERT_TRUE(r.ok()) << r.error().text();
  const auto& o = **r;
  EXPECT_FALSE(o.stale);
  EXPECT_EQ(o.totalNodes, 1);
  const auto pods = std::find_if(o.unread.begin(), o.unread.end(), [](const auto& p) { return p.name == "pods"; });
  ASSERT_NE(pods, o.unread.end());
  EXPECT_EQ(pods->code, "TIMEOUT");
  EXPECT_EQ(pods->message, "pods not read within the limit");
  // The server answered the nodes: the context reads reachable.
  auto state = manager_->reachability().state("fake");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->status, "connected");
}

TEST_F(OverviewFetch, WarningEventsAreCountedOverEveryPage) {
  cluster_.selector_refused = false;
  cluster_.many_warnings = true;
  auto r = overview("fake");
  ASSERT_TRUE(r.ok()) << r.error().text();
  const auto& o = **r;
  EXPECT_EQ(o.warningEventCount, 210);
  ASSERT_EQ(o.warningEvents.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(o.warningEvents[i].reason, "W" + std::to_string(209 - i)) << i;
}

}  // namespace
}  // namespace lumavane::cluster
