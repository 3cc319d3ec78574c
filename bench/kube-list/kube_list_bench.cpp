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
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>

#include "bench_cluster.hpp"
#include "bench_common.hpp"
#include "kube/rest/client.hpp"
#include "support/cluster_env.hpp"

namespace asio = boost::asio;
namespace bj = boost::json;
using namespace std::chrono_literals;
using lumavane::CallContext;
using lumavane::kube::Client;
using lumavane::kube::ResourcePath;
namespace bench = lumavane::bench;

namespace {

constexpr const char* kNamespace = "lumavane-bench-list";

bj::value pod(int i, const std::string& node) { return bench::app_pod(i, node, "list benchmark", true); }

struct Options {
  std::string env_file;
  int pods = 10000;
  int runs = 5;
  bool keep = false;
};

class Bench {
 public:
  Bench(Options o, const lumavane::test_cluster::ClusterEnv& env) : o_(std::move(o)), env_(env) {}

  lumavane::kube::TransportConfig config(double qps) const {
    auto c = bench::admin_transport(env_);
    c.qps = qps;
    c.request_timeout = 60s;
    return c;
  }

  asio::awaitable<int> run() {
    auto ex = co_await asio::this_coro::executor;
    auto setup = Client::create(ex, config(0));
    if (!setup) co_return bench::fail("client: " + setup.error().text());
    if (!co_await ensure_pods(**setup)) co_return 1;

    std::vector<double> curl_ms, curl11_ms, client_ms, warm_ms;
    std::size_t bytes = 0;
    auto shared = *Client::create(ex, config(50));
    for (int r = 0; r < o_.runs; ++r) {
      auto c = curl_once(bytes, false);
      auto c11 = curl_once(bytes, true);
      if (c < 0 || c11 < 0) co_return bench::fail("curl failed");
      curl_ms.push_back(c);
      curl11_ms.push_back(c11);

      // A fresh client each run: a new connection and TLS handshake, as curl has.
      auto fresh = *Client::create(ex, config(50));
      auto started = std::chrono::steady_clock::now();
      auto list = co_await fresh->async_list(CallContext::with_timeout(60s), ResourcePath::core("pods").in(kNamespace));
      double took = bench::ms_since(started);
      if (!list) co_return bench::fail("list: " + list.error().text());
      auto count = list->at("items").as_array().size();
      if (count != static_cast<std::size_t>(o_.pods))
        co_return bench::fail("listed " + std::to_string(count) + " pods");
      client_ms.push_back(took);

      auto warm_start = std::chrono::steady_clock::now();
      auto warm =
          co_await shared->async_list(CallContext::with_timeout(60s), ResourcePath::core("pods").in(kNamespace));
      if (!warm) co_return bench::fail("list: " + warm.error().text());
      if (r > 0) warm_ms.push_back(bench::ms_since(warm_start));  // the first one opened the connection
    }

    // The faster of curl's own choice (HTTP/2 when offered) and HTTP/1.1 is the bar.
    double curl = std::min(bench::median(curl_ms), bench::median(curl11_ms)), client = bench::median(client_ms);
    std::printf("pods listed: %d (%.1f MB of JSON)\n", o_.pods, static_cast<double>(bytes) / 1e6);
    std::printf("curl to /dev/null:     median %7.1f ms  (runs: %s)\n", bench::median(curl_ms),
                bench::join(curl_ms, "%.1f").c_str());
    std::printf("curl --http1.1:        median %7.1f ms  (runs: %s)\n", bench::median(curl11_ms),
                bench::join(curl11_ms, "%.1f").c_str());
    std::printf("client list + decode:  median %7.1f ms  (runs: %s)\n", client, bench::join(client_ms, "%.1f").c_str());
    if (!warm_ms.empty()) {
      std::printf("client, kept-alive:    median %7.1f ms  (runs: %s; %zu connection(s) for %d lists)\n",
                  bench::median(warm_ms), bench::join(warm_ms, "%.1f").c_str(), shared->transport().pool_stats().dialed,
                  o_.runs);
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
  // curl's own time for the whole transfer (connection and TLS included).
  double curl_once(std::size_t& bytes, bool http11) const {
    return bench::curl_get_ms(env_, std::string("/api/v1/namespaces/") + kNamespace + "/pods", http11, &bytes);
  }

  asio::awaitable<bool> ensure_pods(Client& c) { return bench::ensure_pods(c, kNamespace, o_.pods, env_.nodes(), pod); }

  Options o_;
  const lumavane::test_cluster::ClusterEnv& env_;
};

}  // namespace

int main(int argc, char** argv) {
  bench::set_program_name("kube_list_bench");
  Options o;
  bench::parse_args(argc, argv, o.env_file, {{"--pods", &o.pods}, {"--runs", &o.runs}}, {{"--keep", &o.keep}});
  if (o.env_file.empty() || o.pods < 1 || o.runs < 1) {
    return bench::usage(std::string("kube_list_bench ENVFILE [--pods N] [--runs R] [--keep]") + bench::kEnvFileNote);
  }
  auto env = lumavane::test_cluster::ClusterEnv::load(o.env_file.c_str());
  if (!bench::cluster_usable(env)) return 2;
  Bench bench(o, env);
  return bench::run_on_loop(bench.run());
}
