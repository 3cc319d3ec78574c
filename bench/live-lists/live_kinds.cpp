#include "live_kinds.hpp"

#include <chrono>
#include <cstdio>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json.hpp>

#include "bench_cluster.hpp"
#include "bench_common.hpp"

namespace lumavane::bench::live {

namespace asio = boost::asio;
namespace bj = boost::json;
using namespace std::chrono_literals;

namespace {

bj::value config_map(int i, const std::string& /*node*/) {
  return {{"apiVersion", "v1"},
          {"kind", "ConfigMap"},
          {"metadata", {{"name", object_name(i)}, {"labels", {{"app", "bench"}, {"shard", std::to_string(i % 16)}}}}},
          {"data", {{"LOG_LEVEL", "info"}, {"REPLICA", std::to_string(i)}, {"app.properties", "server.port=8080\n"}}}};
}

bj::value container() { return bj::object{{"name", "app"}, {"image", "registry.example/app:1"}}; }

// No replicas: the controller makes one empty replica set and nothing runs.
bj::value deployment(int i, const std::string& /*node*/) {
  const auto name = object_name(i);
  const bj::object selector{{"app", "bench"}, {"bench-object", name}};
  return {{"apiVersion", "apps/v1"},
          {"kind", "Deployment"},
          {"metadata", {{"name", name}, {"labels", {{"app", "bench"}}}}},
          {"spec",
           {{"replicas", 0},
            {"selector", {{"matchLabels", selector}}},
            {"template", {{"metadata", {{"labels", selector}}}, {"spec", {{"containers", bj::array{container()}}}}}}}}};
}

// One container on a KWOK node, as the Pods screen's columns need it.
bj::value pod(int i, const std::string& node) {
  return {{"apiVersion", "v1"},
          {"kind", "Pod"},
          {"metadata", {{"name", object_name(i)}, {"labels", {{"app", "bench"}}}}},
          {"spec",
           {{"nodeName", node},
            {"tolerations", bj::array{bj::object{{"operator", "Exists"}}}},
            {"containers", bj::array{container()}}}}};
}

asio::awaitable<void> pause(std::chrono::milliseconds d) {
  asio::steady_timer t(co_await asio::this_coro::executor, d);
  co_await t.async_wait(asio::use_awaitable);
}

// Every deployment seen by its controller (observedGeneration caught up),
// so its status writes are over before the windows.
asio::awaitable<bool> deployments_settled(kube::Client& c, std::string ns) {
  const auto path = kube::ResourcePath::of("apps", "v1", "deployments").in(ns);
  for (int i = 0; i < 300; ++i) {
    auto listed = co_await c.async_list(CallContext::with_timeout(60s), path);
    if (listed) {
      bool settled = true;
      for (const auto& d : listed->at("items").as_array()) {
        const auto* status = d.at("status").as_object().if_contains("observedGeneration");
        if (!status || *status != d.at("metadata").at("generation")) settled = false;
      }
      if (settled) co_return true;
    }
    co_await pause(2s);
  }
  co_return false;
}

// KWOK marks a large namespace Running over several minutes.
asio::awaitable<bool> pods_running(kube::Client& c, std::string ns) {
  for (int minute = 0; minute < 15; ++minute) {
    if (co_await wait_running(c, ns)) co_return true;
  }
  co_return false;
}

asio::awaitable<bool> nothing_to_settle(kube::Client& /*c*/, std::string /*ns*/) { co_return true; }

}  // namespace

std::string object_name(int i) {
  char name[32];
  std::snprintf(name, sizeof(name), "bench-live-%05d", i);
  return name;
}

std::vector<LiveKind> kinds(int configmaps, int deployments, int pods) {
  return {
      {"configmaps", "config maps", "lumavane-bench-live", "", "v1", Follow::subscribe, "configmaps.list",
       "three data keys each", config_map, nothing_to_settle, configmaps},
      {"deployments", "deployments", "lumavane-bench-live-deployments", "apps", "v1", Follow::subscribe,
       "deployments.list", "0 replicas each", deployment, deployments_settled, deployments},
      {"pods", "pods", "lumavane-bench-live-pods", "", "v1", Follow::pod_watch, "", "one container each, on KWOK nodes",
       pod, pods_running, pods},
  };
}

asio::awaitable<bool> ensure(kube::Client& c, const test_cluster::ClusterEnv& env, const LiveKind& k) {
  const std::string ns = k.ns;
  if (!co_await ensure_namespace(c, ns)) co_return false;
  if (k.follow == Follow::pod_watch) {
    // Pods go to the cluster's KWOK nodes.
    auto missing = co_await pods_missing(c, ns, k.count);
    if (!missing) co_return false;
    auto nodes = env.nodes();
    if (nodes.empty()) nodes.push_back("kwok-node-0");
    const auto started = std::chrono::steady_clock::now();
    PodMaker make = k.make;
    if (*missing && !co_await create_pods(c, ns, k.count, nodes, make)) co_return false;
    if (*missing) std::printf("created %d pods in %.1f s\n", k.count, seconds_since(started));
  } else {
    const auto path = kube::ResourcePath::of(k.group, k.version, k.kind);
    std::function<bj::value(int)> make = [&k](int i) { return k.make(i, ""); };
    if (!co_await ensure_objects(c, ns, path, k.count, make)) co_return false;
  }
  if (!co_await k.settle(c, ns)) {
    fail(std::string(k.label) + " did not settle after their creation");
    co_return false;
  }
  co_return true;
}

}  // namespace lumavane::bench::live
