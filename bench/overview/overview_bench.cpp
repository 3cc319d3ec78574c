// Overview benchmark: "clusters.overview" of the engine on a cluster with
// 5,000 pods and 20 nodes, first (uncached) call, against the same ten
// requests fetched one after another by curl in the same run. Every run
// starts cold: a fresh engine (so a fresh client and new connections) and a
// new connection for each curl. Target: the overview within 1.3 times the
// slowest single list, which holds only when the ten run side by side.
//
//   overview_bench ENVFILE [--pods N] [--nodes N] [--runs R] [--keep]

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>

#include "kube/rest/api_status.hpp"
#include "kube/rest/client.hpp"
#include "support/cluster_env.hpp"
#include "testing/engine_process.hpp"

namespace asio = boost::asio;
namespace bj = boost::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumavane::CallContext;
using lumavane::kube::Client;
using lumavane::kube::ListOptions;
using lumavane::kube::ResourcePath;

namespace {

constexpr const char* kNamespace = "lumavane-bench-overview";
constexpr const char* kNodePrefix = "lumavane-bench-node-";

// The ten requests of one overview (all namespaces).
const std::vector<std::string> kPaths = {
    "/api/v1/nodes",
    "/api/v1/pods",
    "/api/v1/events?fieldSelector=type%3DWarning&limit=100",
    "/apis/metrics.k8s.io/v1beta1/nodes",
    "/apis/apps/v1/deployments",
    "/apis/apps/v1/statefulsets",
    "/apis/apps/v1/daemonsets",
    "/apis/apps/v1/replicasets",
    "/apis/batch/v1/jobs",
    "/apis/batch/v1/cronjobs",
};

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string join(const std::vector<double>& v) {
  std::string out;
  for (double x : v) {
    char b[32];
    std::snprintf(b, sizeof(b), "%s%.1f", out.empty() ? "" : " ", x);
    out += b;
  }
  return out;
}

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

int fail(const std::string& why) {
  std::fprintf(stderr, "overview_bench: %s\n", why.c_str());
  return 1;
}

std::string node_name(int i) {
  char name[64];
  std::snprintf(name, sizeof(name), "%s%02d", kNodePrefix, i);
  return name;
}

bj::value node(const std::string& name) {
  return {{"apiVersion", "v1"},
          {"kind", "Node"},
          {"metadata",
           {{"name", name},
            {"annotations", {{"kwok.x-k8s.io/node", "fake"}}},
            {"labels", {{"node-role.kubernetes.io/bench", ""}}}}},
          {"spec", {{"taints", bj::array{{{"key", "lumavane.test/bench"}, {"value", "true"}, {"effect", "NoSchedule"}}}}}},
          {"status",
           {{"capacity", {{"cpu", "64"}, {"memory", "256Gi"}, {"pods", "300"}}},
            {"allocatable", {{"cpu", "63500m"}, {"memory", "250Gi"}, {"pods", "300"}}}}}};
}

bj::value pod(int i, const std::string& node) {
  char name[32];
  std::snprintf(name, sizeof(name), "bench-%05d", i);
  auto container = [](const char* n, const char* image, int port) {
    return bj::object{{"name", n},
                      {"image", image},
                      {"ports", bj::array{bj::object{{"containerPort", port}, {"name", "http"}, {"protocol", "TCP"}}}},
                      {"env", bj::array{bj::object{{"name", "MODE"}, {"value", "bench"}}}},
                      {"resources",
                       {{"requests", {{"cpu", "100m"}, {"memory", "128Mi"}}}, {"limits", {{"cpu", "500m"}, {"memory", "256Mi"}}}}}};
  };
  return {{"apiVersion", "v1"},
          {"kind", "Pod"},
          {"metadata", {{"name", name}, {"labels", {{"app", "bench"}, {"shard", std::to_string(i % 16)}}}}},
          {"spec",
           {{"nodeName", node},
            {"containers", bj::array{container("app", "registry.example/app:1.2.3", 8080),
                                     container("sidecar", "registry.example/sidecar:0.9.1", 9090)}},
            {"tolerations", bj::array{bj::object{{"operator", "Exists"}}}}}}};
}

struct Options {
  std::string env_file;
  std::string engine = LUMAVANE_ENGINE_BINARY;
  int pods = 5000;
  int nodes = 20;
  int runs = 5;
  bool keep = false;
};

class Bench {
 public:
  Bench(Options o, const lumavane::test_cluster::ClusterEnv& env) : o_(std::move(o)), env_(env) {}

  lumavane::kube::TransportConfig config() const {
    lumavane::kube::TransportConfig c;
    auto server = env_.server();
    c.host = "127.0.0.1";
    c.port = server.substr(server.rfind(':') + 1);
    c.tls.ca_pem = read_file(env_.ca_file());
    c.tls.client_cert_pem = read_file(env_.value("LUMAVANE_ADMIN_CERT_FILE"));
    c.tls.client_key_pem = read_file(env_.value("LUMAVANE_ADMIN_KEY_FILE"));
    c.qps = 0;
    c.request_timeout = 60s;
    return c;
  }

  asio::awaitable<int> setup() {
    auto c = Client::create(co_await asio::this_coro::executor, config());
    if (!c) co_return fail("client: " + c.error().text());
    client_ = *c;
    co_return co_await ensure_cluster() ? 0 : 1;
  }

  asio::awaitable<void> cleanup() {
    if (o_.keep) co_return;
    auto gone = co_await client_->async_delete(ctx(), ResourcePath::core("namespaces").named(kNamespace));
    if (!gone) std::fprintf(stderr, "cleanup: %s\n", gone.error().text().c_str());
    for (int i = 0; i < extra_nodes(); ++i) {
      auto n = co_await client_->async_delete(ctx(), ResourcePath::core("nodes").named(node_name(i)));
      if (!n) std::fprintf(stderr, "cleanup: %s\n", n.error().text().c_str());
    }
  }

  int measure() {
    std::vector<double> overview_ms, sum_ms, max_ms, sum11_ms, max11_ms;
    std::vector<double> per_list(kPaths.size(), 0);
    std::size_t pods_seen = 0, nodes_seen = 0;
    for (int r = 0; r < o_.runs; ++r) {
      for (bool http11 : {false, true}) {
        double sum = 0, slowest = 0;
        for (std::size_t i = 0; i < kPaths.size(); ++i) {
          double t = curl_once(kPaths[i], http11);
          if (t < 0) return fail("curl failed for " + kPaths[i]);
          sum += t;
          slowest = std::max(slowest, t);
          if (!http11) per_list[i] += t / o_.runs;
        }
        (http11 ? sum11_ms : sum_ms).push_back(sum);
        (http11 ? max11_ms : max_ms).push_back(slowest);
      }
      double took = overview_once(pods_seen, nodes_seen);
      if (took < 0) return 1;
      overview_ms.push_back(took);
    }
    // The faster of curl's own choice (HTTP/2 when offered) and HTTP/1.1 is the bar.
    const double slowest = std::min(median(max_ms), median(max11_ms));
    const double sum = std::min(median(sum_ms), median(sum11_ms));
    const double overview = median(overview_ms);
    std::printf("cluster: %zu pods, %zu nodes\n", pods_seen, nodes_seen);
    std::printf("curl, mean per list:   ");
    for (std::size_t i = 0; i < kPaths.size(); ++i) std::printf("%s %.1f ms%s", kPaths[i].c_str(), per_list[i], i + 1 < kPaths.size() ? ", " : "\n");
    std::printf("curl, sum of ten:      median %7.1f ms  (runs: %s; HTTP/1.1 %s)\n", sum, join(sum_ms).c_str(), join(sum11_ms).c_str());
    std::printf("curl, slowest list:    median %7.1f ms  (runs: %s; HTTP/1.1 %s)\n", slowest, join(max_ms).c_str(), join(max11_ms).c_str());
    std::printf("clusters.overview:     median %7.1f ms  (runs: %s)\n", overview, join(overview_ms).c_str());
    const double ratio = overview / slowest;
    std::printf("ratio overview/slowest list: %.2f (target <= 1.30): %s; overview/sum: %.2f\n", ratio,
                ratio <= 1.3 ? "met" : "MISSED", overview / sum);
    return ratio <= 1.3 ? 0 : 1;
  }

 private:
  static CallContext ctx() { return CallContext::with_timeout(60s); }
  int extra_nodes() const { return std::max(0, o_.nodes - static_cast<int>(env_.nodes().size())); }

  // curl's own time for the whole transfer (connection and TLS included).
  double curl_once(const std::string& path, bool http11) const {
    std::string cmd = std::string("curl -sS ") + (http11 ? "--http1.1 " : "") +
                      "-o /dev/null -w '%{time_total}' --cacert " + quoted(env_.ca_file()) + " --cert " +
                      quoted(env_.value("LUMAVANE_ADMIN_CERT_FILE")) + " --key " +
                      quoted(env_.value("LUMAVANE_ADMIN_KEY_FILE")) + " -H 'Accept: application/json' " +
                      quoted(env_.server() + path);
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    double seconds = -1;
    if (std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
    if (::pclose(p) != 0) return -1;
    return seconds * 1000;
  }

  // A fresh engine on the admin kubeconfig; the time from sending the
  // request to reading its reply.
  double overview_once(std::size_t& pods, std::size_t& nodes) const {
    lumavane::engine::testing::EngineProcess engine({o_.engine, {"--kubeconfig", env_.kubeconfig_admin()}, false});
    // The reply with `id`; notification lines of the watchers come in between.
    auto reply_to = [&engine](int id, std::chrono::seconds limit) -> std::optional<std::string> {
      const auto until = std::chrono::steady_clock::now() + limit;
      for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::seconds>(until - std::chrono::steady_clock::now());
        auto line = engine.read_line(std::max(left, std::chrono::seconds(1)));
        if (!line) return line;
        boost::system::error_code ec;
        auto v = bj::parse(*line, ec);
        const auto* o = ec ? nullptr : v.if_object();
        if (o && o->contains("id") && o->at("id") == bj::value(id)) return line;
        if (std::chrono::steady_clock::now() >= until) return std::nullopt;
      }
    };
    if (!engine.send(R"({"jsonrpc":"2.0","id":1,"method":"handshake","params":{}})"
                     "\n") ||
        !reply_to(1, 10s)) {
      return fail("engine did not start"), -1;
    }
    const auto started = std::chrono::steady_clock::now();
    engine.send(R"({"jsonrpc":"2.0","id":2,"method":"clusters.overview","params":{"contextName":""}})"
                "\n");
    auto line = reply_to(2, 30s);
    const double took = ms_since(started);
    engine.close_stdin();
    engine.wait(10s);
    if (!line) return fail("no overview reply"), -1;
    auto reply = bj::parse(*line).as_object();
    if (!reply.contains("result")) return fail("overview failed: " + *line), -1;
    pods = static_cast<std::size_t>(reply.at("result").at("totalPods").as_int64());
    nodes = static_cast<std::size_t>(reply.at("result").at("totalNodes").as_int64());
    return took;
  }

  asio::awaitable<bool> ensure_cluster() {
    auto ex = co_await asio::this_coro::executor;
    for (int i = 0; i < extra_nodes(); ++i) {
      auto made = co_await client_->async_create(ctx(), ResourcePath::core("nodes"), node(node_name(i)));
      if (!made && !lumavane::kube::is_already_exists(made.error())) {
        fail("node: " + made.error().text());
        co_return false;
      }
    }
    std::vector<std::string> nodes = env_.nodes();
    for (int i = 0; i < extra_nodes(); ++i) nodes.push_back(node_name(i));

    bj::value ns = {{"apiVersion", "v1"}, {"kind", "Namespace"}, {"metadata", {{"name", kNamespace}}}};
    auto made = co_await client_->async_create(ctx(), ResourcePath::core("namespaces"), ns);
    if (!made && !lumavane::kube::is_already_exists(made.error())) {
      fail("namespace: " + made.error().text());
      co_return false;
    }
    // One warning, so the overview's warning list needs no second request.
    bj::value warning = {{"apiVersion", "v1"},
                         {"kind", "Event"},
                         {"metadata", {{"name", "bench.warning"}}},
                         {"type", "Warning"},
                         {"reason", "BackOff"},
                         {"message", "bench"},
                         {"involvedObject", {{"kind", "Pod"}, {"name", "bench-00000"}, {"namespace", kNamespace}}}};
    auto event = co_await client_->async_create(ctx(), ResourcePath::core("events").in(kNamespace), warning);
    if (!event && !lumavane::kube::is_already_exists(event.error())) {
      fail("event: " + event.error().text());
      co_return false;
    }

    ListOptions count;
    count.limit = 1;
    auto existing = co_await client_->async_list(ctx(), ResourcePath::core("pods").in(kNamespace), count);
    if (!existing) {
      fail("count: " + existing.error().text());
      co_return false;
    }
    std::int64_t have = static_cast<std::int64_t>(existing->at("items").as_array().size());
    if (auto* rest = existing->at("metadata").as_object().if_contains("remainingItemCount")) have += rest->as_int64();
    if (have != 0 && have != o_.pods) {
      fail("namespace " + std::string(kNamespace) + " holds " + std::to_string(have) + " pods; delete it first");
      co_return false;
    }
    if (have == 0) {
      auto started = std::chrono::steady_clock::now();
      int next = 0, failures = 0, running = 0;
      auto worker = [&]() -> asio::awaitable<void> {
        while (next < o_.pods) {
          int i = next++;
          auto r = co_await client_->async_create(ctx(), ResourcePath::core("pods").in(kNamespace),
                                                  pod(i, nodes[static_cast<std::size_t>(i) % nodes.size()]));
          if (!r && ++failures == 1) std::fprintf(stderr, "create: %s\n", r.error().text().c_str());
        }
        --running;
      };
      for (int w = 0; w < 64; ++w) {
        ++running;
        asio::co_spawn(ex, worker(), asio::detached);
      }
      while (running > 0) {
        asio::steady_timer t(ex, 20ms);
        co_await t.async_wait(asio::use_awaitable);
      }
      if (failures > 0) {
        fail(std::to_string(failures) + " pods could not be created");
        co_return false;
      }
      std::printf("created %d pods on %zu nodes in %.1f s\n", o_.pods, nodes.size(), ms_since(started) / 1000);
    }
    ListOptions pending;
    pending.field_selector = "status.phase!=Running";
    pending.limit = 1;
    for (int i = 0; i < 600; ++i) {
      auto left = co_await client_->async_list(ctx(), ResourcePath::core("pods").in(kNamespace), pending);
      if (left && left->at("items").as_array().empty()) co_return true;
      asio::steady_timer t(ex, 100ms);
      co_await t.async_wait(asio::use_awaitable);
    }
    fail("pods did not all become Running");
    co_return false;
  }

  Options o_;
  const lumavane::test_cluster::ClusterEnv& env_;
  std::shared_ptr<Client> client_;
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--pods" && i + 1 < argc) {
      o.pods = std::atoi(argv[++i]);
    } else if (a == "--nodes" && i + 1 < argc) {
      o.nodes = std::atoi(argv[++i]);
    } else if (a == "--runs" && i + 1 < argc) {
      o.runs = std::atoi(argv[++i]);
    } else if (a == "--keep") {
      o.keep = true;
    } else if (o.env_file.empty() && a.rfind("--", 0) != 0) {
      o.env_file = a;
    } else {
      o.env_file.clear();
      break;
    }
  }
  if (o.env_file.empty() || o.pods < 1 || o.runs < 1 || o.nodes < 1) {
    std::fprintf(stderr, "usage: overview_bench ENVFILE [--pods N] [--nodes N] [--runs R] [--keep]\n"
                         "  ENVFILE: the env file of testing/cluster/up\n");
    return 2;
  }
  auto env = lumavane::test_cluster::ClusterEnv::load(o.env_file.c_str());
  if (!env.available()) {
    std::fprintf(stderr, "overview_bench: %s\n", env.error().empty() ? env.unavailable_reason().c_str() : env.error().c_str());
    return 2;
  }
  asio::io_context io;
  Bench bench(o, env);
  auto ready = asio::co_spawn(io, bench.setup(), asio::use_future);
  io.run();
  int rc = ready.get();
  if (rc == 0) rc = bench.measure();
  io.restart();
  auto cleaned = asio::co_spawn(io, bench.cleanup(), asio::use_future);
  io.run();
  cleaned.get();
  return rc;
}
