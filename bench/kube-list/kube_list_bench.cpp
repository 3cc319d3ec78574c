// List benchmark: N pods (10,000 by default) on the local test cluster, listed
// through the engine's client and decoded, against curl fetching the same list
// to /dev/null in the same run. Both start cold (new connection, TLS
// handshake) each run; the medians and their ratio are printed. Target: the
// client at most 1.3 times curl.
//
//   kube_list_bench ENVFILE [--pods N] [--runs R] [--keep]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

namespace asio = boost::asio;
namespace bj = boost::json;
using namespace std::chrono_literals;
using lumavane::CallContext;
using lumavane::Result;
using lumavane::kube::Client;
using lumavane::kube::ListOptions;
using lumavane::kube::ResourcePath;

namespace {

constexpr const char* kNamespace = "lumavane-bench-list";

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

bj::value pod(int i, const std::string& node) {
  char name[32];
  std::snprintf(name, sizeof(name), "bench-%05d", i);
  auto container = [](const char* n, const char* image, int port) {
    return bj::object{{"name", n},
                      {"image", image},
                      {"ports", bj::array{bj::object{{"containerPort", port}, {"name", "http"}, {"protocol", "TCP"}}}},
                      {"env", bj::array{bj::object{{"name", "MODE"}, {"value", "bench"}},
                                        bj::object{{"name", "POD_NAME"},
                                                   {"valueFrom", {{"fieldRef", {{"fieldPath", "metadata.name"}}}}}}}},
                      {"resources",
                       {{"requests", {{"cpu", "100m"}, {"memory", "128Mi"}}}, {"limits", {{"cpu", "500m"}, {"memory", "256Mi"}}}}},
                      {"readinessProbe", {{"httpGet", {{"path", "/healthz"}, {"port", port}}}, {"periodSeconds", 10}}}};
  };
  return {{"apiVersion", "v1"},
          {"kind", "Pod"},
          {"metadata",
           {{"name", name},
            {"labels", {{"app", "bench"}, {"tier", i % 2 ? "web" : "api"}, {"shard", std::to_string(i % 16)}}},
            {"annotations", {{"lumavane.test/purpose", "list benchmark"}}}}},
          {"spec",
           {{"nodeName", node},
            {"containers", bj::array{container("app", "registry.example/app:1.2.3", 8080),
                                     container("sidecar", "registry.example/sidecar:0.9.1", 9090)}},
            {"tolerations", bj::array{bj::object{{"key", "kwok.x-k8s.io/node"}, {"operator", "Exists"},
                                                 {"effect", "NoSchedule"}}}}}}};
}

struct Options {
  std::string env_file;
  int pods = 10000;
  int runs = 5;
  bool keep = false;
};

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

class Bench {
 public:
  Bench(Options o, const lumavane::test_cluster::ClusterEnv& env) : o_(std::move(o)), env_(env) {}

  lumavane::kube::TransportConfig config(double qps) const {
    lumavane::kube::TransportConfig c;
    auto server = env_.server();
    c.host = "127.0.0.1";
    c.port = server.substr(server.rfind(':') + 1);
    c.tls.ca_pem = read_file(env_.ca_file());
    c.tls.client_cert_pem = read_file(env_.value("LUMAVANE_ADMIN_CERT_FILE"));
    c.tls.client_key_pem = read_file(env_.value("LUMAVANE_ADMIN_KEY_FILE"));
    c.qps = qps;
    c.request_timeout = 60s;
    return c;
  }

  asio::awaitable<int> run() {
    auto ex = co_await asio::this_coro::executor;
    auto setup = Client::create(ex, config(0));
    if (!setup) co_return fail("client: " + setup.error().text());
    if (!co_await ensure_pods(**setup)) co_return 1;

    std::vector<double> curl_ms, curl11_ms, client_ms, warm_ms;
    std::size_t bytes = 0;
    auto shared = *Client::create(ex, config(50));
    for (int r = 0; r < o_.runs; ++r) {
      auto c = curl_once(bytes, false);
      auto c11 = curl_once(bytes, true);
      if (c < 0 || c11 < 0) co_return fail("curl failed");
      curl_ms.push_back(c);
      curl11_ms.push_back(c11);

      // A fresh client each run: a new connection and TLS handshake, as curl has.
      auto fresh = *Client::create(ex, config(50));
      auto started = std::chrono::steady_clock::now();
      auto list = co_await fresh->async_list(CallContext::with_timeout(60s), ResourcePath::core("pods").in(kNamespace));
      double took = ms_since(started);
      if (!list) co_return fail("list: " + list.error().text());
      auto count = list->at("items").as_array().size();
      if (count != static_cast<std::size_t>(o_.pods)) co_return fail("listed " + std::to_string(count) + " pods");
      client_ms.push_back(took);

      auto warm_start = std::chrono::steady_clock::now();
      auto warm = co_await shared->async_list(CallContext::with_timeout(60s), ResourcePath::core("pods").in(kNamespace));
      if (!warm) co_return fail("list: " + warm.error().text());
      if (r > 0) warm_ms.push_back(ms_since(warm_start));  // the first one opened the connection
    }

    // The faster of curl's own choice (HTTP/2 when offered) and HTTP/1.1 is the bar.
    double curl = std::min(median(curl_ms), median(curl11_ms)), client = median(client_ms);
    std::printf("pods listed: %d (%.1f MB of JSON)\n", o_.pods, static_cast<double>(bytes) / 1e6);
    std::printf("curl to /dev/null:     median %7.1f ms  (runs: %s)\n", median(curl_ms), join(curl_ms).c_str());
    std::printf("curl --http1.1:        median %7.1f ms  (runs: %s)\n", median(curl11_ms), join(curl11_ms).c_str());
    std::printf("client list + decode:  median %7.1f ms  (runs: %s)\n", client, join(client_ms).c_str());
    if (!warm_ms.empty()) {
      std::printf("client, kept-alive:    median %7.1f ms  (runs: %s; %zu connection(s) for %d lists)\n",
                  median(warm_ms), join(warm_ms).c_str(), shared->transport().pool_stats().dialed, o_.runs);
    }
    double ratio = client / curl;
    std::printf("ratio client/faster curl: %.2f (target <= 1.30): %s\n", ratio, ratio <= 1.3 ? "met" : "MISSED");

    if (!o_.keep) {
      auto gone = co_await (*setup)->async_delete(CallContext::with_timeout(30s),
                                                  ResourcePath::core("namespaces").named(kNamespace));
      if (!gone) std::fprintf(stderr, "cleanup: %s\n", gone.error().text().c_str());
    }
    co_return ratio <= 1.3 ? 0 : 1;
  }

 private:
  static double ms_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
  }
  static int fail(const std::string& why) {
    std::fprintf(stderr, "kube_list_bench: %s\n", why.c_str());
    return 1;
  }

  // curl's own time for the whole transfer (connection and TLS included).
  double curl_once(std::size_t& bytes, bool http11) const {
    std::string cmd = std::string("curl -sS ") + (http11 ? "--http1.1 " : "") + "-o /dev/null -w '%{time_total} %{size_download}' --cacert " + quoted(env_.ca_file()) +
                      " --cert " + quoted(env_.value("LUMAVANE_ADMIN_CERT_FILE")) + " --key " +
                      quoted(env_.value("LUMAVANE_ADMIN_KEY_FILE")) + " -H 'Accept: application/json' " +
                      quoted(env_.server() + "/api/v1/namespaces/" + kNamespace + "/pods");
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    double seconds = -1;
    unsigned long long size = 0;
    if (std::fscanf(p, "%lf %llu", &seconds, &size) != 2) seconds = -1;
    if (::pclose(p) != 0) return -1;
    bytes = size;
    return seconds * 1000;
  }

  asio::awaitable<bool> ensure_pods(Client& c) {
    auto ctx = [] { return CallContext::with_timeout(60s); };
    bj::value ns = {{"apiVersion", "v1"}, {"kind", "Namespace"}, {"metadata", {{"name", kNamespace}}}};
    auto made = co_await c.async_create(ctx(), ResourcePath::core("namespaces"), ns);
    if (!made && !lumavane::kube::is_already_exists(made.error())) {
      fail("namespace: " + made.error().text());
      co_return false;
    }
    ListOptions count;
    count.limit = 1;
    auto existing = co_await c.async_list(ctx(), ResourcePath::core("pods").in(kNamespace), count);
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
      auto nodes = env_.nodes();
      if (nodes.empty()) nodes.push_back("kwok-node-0");
      int next = 0, failures = 0, running = 0;
      auto ex = co_await asio::this_coro::executor;
      auto worker = [&]() -> asio::awaitable<void> {
        while (next < o_.pods) {
          int i = next++;
          auto r = co_await c.async_create(ctx(), ResourcePath::core("pods").in(kNamespace),
                                           pod(i, nodes[static_cast<std::size_t>(i) % nodes.size()]));
          if (!r) {
            if (++failures == 1) std::fprintf(stderr, "create: %s\n", r.error().text().c_str());
          }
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
      std::printf("created %d pods in %.1f s\n", o_.pods, ms_since(started) / 1000);
    }
    // Wait for KWOK to mark every pod running, so objects carry their status.
    ListOptions pending;
    pending.field_selector = "status.phase!=Running";
    pending.limit = 1;
    for (int i = 0; i < 600; ++i) {
      auto left = co_await c.async_list(ctx(), ResourcePath::core("pods").in(kNamespace), pending);
      if (left && left->at("items").as_array().empty()) co_return true;
      asio::steady_timer t(co_await asio::this_coro::executor, 100ms);
      co_await t.async_wait(asio::use_awaitable);
    }
    fail("pods did not all become Running");
    co_return false;
  }

  Options o_;
  const lumavane::test_cluster::ClusterEnv& env_;
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--pods" && i + 1 < argc) {
      o.pods = std::atoi(argv[++i]);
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
  if (o.env_file.empty() || o.pods < 1 || o.runs < 1) {
    std::fprintf(stderr, "usage: kube_list_bench ENVFILE [--pods N] [--runs R] [--keep]\n"
                         "  ENVFILE: the env file of testing/cluster/up\n");
    return 2;
  }
  auto env = lumavane::test_cluster::ClusterEnv::load(o.env_file.c_str());
  if (!env.available()) {
    std::fprintf(stderr, "kube_list_bench: %s\n", env.error().empty() ? env.unavailable_reason().c_str() : env.error().c_str());
    return 2;
  }
  asio::io_context io;
  Bench bench(o, env);
  auto done = asio::co_spawn(io, bench.run(), asio::use_future);
  io.run();
  return done.get();
}
