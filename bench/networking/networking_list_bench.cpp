// "services.list" and "endpoints.list" for every namespace on 10,000
// services and their 10,000 Endpoints objects of the local test cluster,
// through the real engine, each against curl fetching the lists the engine
// asks for to /dev/null (for services both the service and the Endpoints
// list, over one connection) and `kubectl get ... -A -o json` to /dev/null,
// in the same run. Every run of each starts cold: a new engine process (its
// first call opens the connection), a new curl, a new kubectl. The engine's
// figure is the time from writing the request to reading the last byte of
// the reply; its peak resident memory (VmHWM) is read after the call and set
// against the size of the reply, whole and above what the engine held
// before the call.
//
//   networking_list_bench ENVFILE [--services N] [--runs R] [--keep]
//
// Targets: engine median below kubectl's and at most 1.3 times curl's; peak
// resident memory at most 4 times the reply.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include <boost/asio/this_coro.hpp>
#include <boost/json.hpp>

#include "bench_cluster.hpp"
#include "bench_common.hpp"
#include "kube/rest/api_status.hpp"
#include "kube/rest/client.hpp"
#include "support/cluster_env.hpp"
#include "testing/engine_process.hpp"
#include "testing/scoped_home.hpp"

namespace asio = boost::asio;
namespace bj = boost::json;
using namespace std::chrono_literals;
using lumavane::CallContext;
using lumavane::kube::Client;
using lumavane::kube::ResourcePath;
namespace bench = lumavane::bench;

namespace {

constexpr const char* kNamespace = "lumavane-bench-networking";

struct Options {
  std::string env_file;
  int services = 10000;
  int runs = 5;
  bool keep = false;
};

// Built outside the coroutines: GCC 12 mishandles braced JSON with string
// literals inside a coroutine body.
bj::value labels(int i) {
  return {{"app", "bench"}, {"tier", i % 2 ? "web" : "api"}, {"shard", std::to_string(i % 16)}};
}

std::string name_of(const char* prefix, int i) {
  char name[32];
  std::snprintf(name, sizeof(name), "%s-%05d", prefix, i);
  return name;
}

// A service without selector: its Endpoints object is written by hand.
bj::value service(int i) {
  return {{"apiVersion", "v1"},
          {"kind", "Service"},
          {"metadata",
           {{"name", name_of("bench-svc", i)},
            {"labels", labels(i)},
            {"annotations", {{"lumavane.test/purpose", "services.list benchmark"}}}}},
          {"spec",
           {{"ports",
             {{{"name", "http"}, {"port", 80}, {"targetPort", 8080}},
              {{"name", "metrics"}, {"port", 9090}, {"protocol", "TCP"}}}}}}};
}

// Two ready addresses and one that is not, on both ports of the service.
bj::value endpoints(int i) {
  const std::string base = "10.200." + std::to_string(i / 64) + ".";
  const int host = (i % 64) * 3 + 1;
  auto address = [&](int n) {
    return bj::value{{"ip", base + std::to_string(host + n)},
                     {"nodeName", "lumavane-node-" + std::to_string(n % 2)},
                     {"targetRef", {{"kind", "Pod"}, {"name", name_of("bench-pod", i) + "-" + std::to_string(n)}}}};
  };
  return {{"apiVersion", "v1"},
          {"kind", "Endpoints"},
          {"metadata", {{"name", name_of("bench-svc", i)}, {"labels", labels(i)}}},
          {"subsets",
           {{{"addresses", {address(0), address(1)}},
             {"notReadyAddresses", {address(2)}},
             {"ports", {{{"name", "http"}, {"port", 8080}}, {{"name", "metrics"}, {"port", 9090}}}}}}}};
}

struct EngineRun {
  double ms = -1;
  std::size_t reply_bytes = 0;
  long peak_rss_kb = 0;
  long rss_before_kb = 0;
  std::size_t rows = 0;
};

// Says why on stderr; false.
bool failed(const std::string& why) {
  bench::fail(why);
  return false;
}

// One measured list: what the engine is asked, what curl and kubectl fetch.
struct ListCase {
  const char* method;                   // "services.list"
  const char* resource;                 // "services"
  std::vector<std::string> curl_paths;  // the engine's requests, in its order
  int objects;
};

class Bench {
 public:
  Bench(Options o, const lumavane::test_cluster::ClusterEnv& env) : o_(std::move(o)), env_(env) {}

  asio::awaitable<int> run() {
    auto ex = co_await asio::this_coro::executor;
    auto setup = Client::create(ex, config());
    if (!setup) co_return bench::fail("client: " + setup.error().text());
    if (!co_await bench::ensure_namespace(**setup, kNamespace)) co_return 1;
    if (!co_await bench::ensure_objects(**setup, kNamespace, "services", o_.services, service)) co_return 1;
    if (!co_await bench::ensure_objects(**setup, kNamespace, "endpoints", o_.services, endpoints)) co_return 1;

    const ListCase cases[] = {
        {"services.list", "services", {"/api/v1/services", "/api/v1/endpoints"}, o_.services},
        {"endpoints.list", "endpoints", {"/api/v1/endpoints"}, o_.services},
    };
    bool met = true;
    for (const auto& c : cases) met = measure(c) && met;

    // What a cold engine's first call costs whatever it lists: the client,
    // its TLS context and connection.
    auto empty = engine_once(cases[0], "kube-node-lease");
    if (empty.ms >= 0) {
      std::printf("\na cold engine's first call on an empty list: peak RSS %.1f MB (%.1f MB before), growth %.1f MB\n",
                  static_cast<double>(empty.peak_rss_kb) / 1024, static_cast<double>(empty.rss_before_kb) / 1024,
                  static_cast<double>(empty.peak_rss_kb - empty.rss_before_kb) / 1024);
    }

    if (!o_.keep) {
      auto gone = co_await (*setup)->async_delete(CallContext::with_timeout(30s),
                                                  ResourcePath::core("namespaces").named(kNamespace));
      if (!gone) std::fprintf(stderr, "cleanup: %s\n", gone.error().text().c_str());
    }
    co_return met ? 0 : 1;
  }

 private:
  lumavane::kube::TransportConfig config() const {
    auto c = bench::admin_transport(env_);
    c.qps = 0;
    c.request_timeout = 60s;
    return c;
  }

  bool measure(const ListCase& c) const {
    std::vector<double> curl_ms, kubectl_ms, engine_ms;
    std::size_t curl_bytes = 0;
    EngineRun last;
    for (int r = 0; r < o_.runs; ++r) {
      auto curl = curl_once(c, curl_bytes);
      if (curl < 0) return failed(std::string("curl failed: ") + c.resource);
      curl_ms.push_back(curl);
      auto kubectl = kubectl_once(c.resource);
      if (kubectl < 0) return failed(std::string("kubectl failed: ") + c.resource);
      kubectl_ms.push_back(kubectl);
      auto e = engine_once(c);
      if (e.ms < 0) return failed(std::string("engine call failed: ") + c.method);
      engine_ms.push_back(e.ms);
      last = e;
    }
    const double curl = bench::median(curl_ms), kubectl = bench::median(kubectl_ms), engine = bench::median(engine_ms);
    std::printf("\n%s: %zu rows (API answer %.2f MB; reply %.2f MB)\n", c.method, last.rows,
                static_cast<double>(curl_bytes) / 1e6, static_cast<double>(last.reply_bytes) / 1e6);
    std::printf("  curl to /dev/null:              median %6.0f ms  (runs: %s)\n", curl,
                bench::join(curl_ms, "%.0f").c_str());
    std::printf("  kubectl get %s -A -o json: median %6.0f ms  (runs: %s)\n", c.resource, kubectl,
                bench::join(kubectl_ms, "%.0f").c_str());
    std::printf("  engine, cold:                   median %6.0f ms  (runs: %s)\n", engine,
                bench::join(engine_ms, "%.0f").c_str());
    const double vs_curl = engine / curl, vs_kubectl = engine / kubectl;
    const double reply = static_cast<double>(last.reply_bytes);
    const double rss_ratio = static_cast<double>(last.peak_rss_kb) * 1024 / reply;
    const double growth_ratio = static_cast<double>(last.peak_rss_kb - last.rss_before_kb) * 1024 / reply;
    std::printf("  engine/curl:    %.2f (target <= 1.30): %s\n", vs_curl, vs_curl <= 1.3 ? "met" : "MISSED");
    std::printf("  engine/kubectl: %.2f (target < 1.00): %s\n", vs_kubectl, vs_kubectl < 1.0 ? "met" : "MISSED");
    std::printf(
        "  engine peak RSS %.1f MB (%.1f MB before the call) = %.2f x the reply (target <= 4): %s; "
        "growth during the call %.2f x the reply\n",
        static_cast<double>(last.peak_rss_kb) / 1024, static_cast<double>(last.rss_before_kb) / 1024, rss_ratio,
        rss_ratio <= 4 ? "met" : "MISSED", growth_ratio);
    return vs_curl <= 1.3 && vs_kubectl < 1.0 && rss_ratio <= 4;
  }

  // The summed time and size of the case's requests, made by one curl.
  double curl_once(const ListCase& c, std::size_t& bytes) const {
    std::string cmd = std::string("curl -sS -w '%{time_total} %{size_download}\\n' --cacert ") +
                      bench::quoted(env_.ca_file()) + " --cert " +
                      bench::quoted(env_.value("LUMAVANE_ADMIN_CERT_FILE")) + " --key " +
                      bench::quoted(env_.value("LUMAVANE_ADMIN_KEY_FILE")) + " -H 'Accept: application/json'";
    for (const auto& path : c.curl_paths) cmd += " -o /dev/null " + bench::quoted(env_.server() + path);
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    double total = 0;
    std::size_t read = 0;
    bytes = 0;
    double seconds = 0;
    unsigned long long size = 0;
    while (std::fscanf(p, "%lf %llu", &seconds, &size) == 2) {
      total += seconds;
      bytes += size;
      ++read;
    }
    if (::pclose(p) != 0 || read != c.curl_paths.size()) return -1;
    return total * 1000;
  }

  double kubectl_once(const std::string& resource) const {
    auto started = std::chrono::steady_clock::now();
    std::string cmd = "kubectl --kubeconfig " + bench::quoted(env_.kubeconfig_admin()) + " get " + resource +
                      " -A -o json > /dev/null";
    if (std::system(cmd.c_str()) != 0) return -1;
    return bench::ms_since(started);
  }

  EngineRun engine_once(const ListCase& c, const std::string& ns = "all") const {
    EngineRun run;
    lumavane::engine::testing::EngineProcess engine(
        {LUMAVANE_ENGINE_BINARY, {"--kubeconfig", env_.kubeconfig_admin()}, false});
    // Started and serving before the clock starts.
    engine.send(R"({"jsonrpc":"2.0","id":0,"method":"handshake"})"
                "\n");
    std::string line;
    if (!bench::read_reply(engine.stdout_fd(), line, 10s)) return run;
    run.rss_before_kb = bench::status_kb(engine.pid(), "VmRSS:");

    line.clear();
    auto started = std::chrono::steady_clock::now();
    engine.send(std::string(R"({"jsonrpc":"2.0","id":1,"method":")") + c.method + R"(","params":{"namespace":")" + ns +
                R"("}})"
                "\n");
    if (!bench::read_reply(engine.stdout_fd(), line, 60s)) return run;
    double took = bench::ms_since(started);
    run.peak_rss_kb = bench::status_kb(engine.pid(), "VmHWM:");
    run.reply_bytes = line.size();
    boost::system::error_code ec;
    auto reply = bj::parse(line, ec);
    if (ec || !reply.as_object().contains("result")) {
      std::fprintf(stderr, "%s: %.300s\n", c.method, line.c_str());
      return run;
    }
    run.rows = reply.at("result").at("totalCount").to_number<std::size_t>();
    if (ns == "all" && run.rows < static_cast<std::size_t>(c.objects)) return run;
    run.ms = took;
    engine.close_stdin();
    engine.wait();
    return run;
  }

  Options o_;
  const lumavane::test_cluster::ClusterEnv& env_;
};

}  // namespace

int main(int argc, char** argv) {
  bench::set_program_name("networking_list_bench");
  Options o;
  bench::parse_args(argc, argv, o.env_file, {{"--services", &o.services}, {"--runs", &o.runs}}, {{"--keep", &o.keep}});
  if (o.env_file.empty() || o.services < 1 || o.runs < 1) {
    return bench::usage(std::string("networking_list_bench ENVFILE [--services N] [--runs R] [--keep]") +
                        bench::kEnvFileNote);
  }
  auto env = lumavane::test_cluster::ClusterEnv::load(o.env_file.c_str());
  if (!bench::cluster_usable(env)) return 2;
  // The engine keeps its data directory in HOME; give it one of its own.
  const lumavane::engine::testing::ScopedHome home;
  Bench bench(o, env);
  return bench::run_on_loop(bench.run());
}
