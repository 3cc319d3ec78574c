/*
 * Prepares and queries the test cluster for the benchmarks: connection settings, a timed curl
 * request, and namespaces filled with a wanted number of objects. The filling functions are
 * coroutines that can be driven by run_on_loop. They count what exists first, accept an exact
 * match, create everything when there is nothing, and refuse a partial set. Creation is shared
 * among 64 workers that use plain counters, which relies on the coroutines running on a single
 * thread. Failures are reported where they occur, and callers receive only a bool or an empty
 * optional.
 */
#include "bench_cluster.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>

#include "bench_common.hpp"
#include "kube/rest/api_status.hpp"

namespace lumavane::bench {

namespace asio = boost::asio;
namespace bj = boost::json;
using namespace std::chrono_literals;
using kube::ListOptions;
using kube::ResourcePath;

namespace {

// Called anew for each request, so the 60 s limit applies to one request and not to a whole batch.
CallContext ctx() { return CallContext::with_timeout(60s); }

// Built outside the coroutines: GCC 12 mishandles braced JSON with string
// literals inside a coroutine body.
bj::value namespace_object(const std::string& ns) {
  return {{"apiVersion", "v1"}, {"kind", "Namespace"}, {"metadata", {{"name", ns}}}};
}

// Suspends only the calling coroutine; the loop goes on serving the others meanwhile.
asio::awaitable<void> pause(std::chrono::milliseconds d) {
  asio::steady_timer t(co_await asio::this_coro::executor, d);
  co_await t.async_wait(asio::use_awaitable);
}

}  // namespace

// run() returns once no work is left, including detached coroutines started by main, so the future
// is ready by then. get() rethrows an exception that main let out.
int run_on_loop(asio::awaitable<int> main) {
  asio::io_context io;
  auto done = asio::co_spawn(io, std::move(main), asio::use_future);
  io.run();
  return done.get();
}

bool cluster_usable(const test_cluster::ClusterEnv& env) {
  if (env.available()) return true;
  fail(env.error().empty() ? env.unavailable_reason() : env.error());
  return false;
}

kube::TransportConfig admin_transport(const test_cluster::ClusterEnv& env) {
  kube::TransportConfig c;
  auto server = env.server();
  c.host = "127.0.0.1";
  c.port = server.substr(server.rfind(':') + 1);
  c.tls.ca_pem = read_file(env.ca_file());
  c.tls.client_cert_pem = read_file(env.value("LUMAVANE_ADMIN_CERT_FILE"));
  c.tls.client_key_pem = read_file(env.value("LUMAVANE_ADMIN_KEY_FILE"));
  return c;
}

// Times one request in a separate curl process and returns milliseconds, negative on failure. The
// time is curl's own total, so starting the process is not included. bytes may be null.
double curl_get_ms(const test_cluster::ClusterEnv& env, const std::string& path, bool http11, std::size_t* bytes,
                   const std::string& accept) {
  std::string cmd = std::string("curl -sS ") + (http11 ? "--http1.1 " : "") +
                    "-o /dev/null -w '%{time_total} %{size_download}' --cacert " + quoted(env.ca_file()) + " --cert " +
                    quoted(env.value("LUMAVANE_ADMIN_CERT_FILE")) + " --key " +
                    quoted(env.value("LUMAVANE_ADMIN_KEY_FILE")) + " -H " + quoted("Accept: " + accept) + " " +
                    quoted(env.server() + path);
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return -1;
  double seconds = -1;
  unsigned long long size = 0;
  if (std::fscanf(p, "%lf %llu", &seconds, &size) != 2) seconds = -1;
  // pclose also waits for curl; a nonzero status discards the numbers even if they were parsed.
  if (::pclose(p) != 0) return -1;
  if (bytes) *bytes = size;
  return seconds * 1000;
}

// Builds the i-th pod. The name is padded to five digits, and labels vary with i to give selectors
// something to split: i = 17 gives "bench-00017", tier "web" and shard "1".
bj::value app_pod(int i, const std::string& node, const char* purpose, bool kwok_toleration) {
  char name[32];
  std::snprintf(name, sizeof(name), "bench-%05d", i);
  auto container = [](const char* n, const char* image, int port) {
    return bj::object{
        {"name", n},
        {"image", image},
        {"ports", bj::array{bj::object{{"containerPort", port}, {"name", "http"}, {"protocol", "TCP"}}}},
        {"env",
         bj::array{bj::object{{"name", "MODE"}, {"value", "bench"}},
                   bj::object{{"name", "POD_NAME"}, {"valueFrom", {{"fieldRef", {{"fieldPath", "metadata.name"}}}}}}}},
        {"resources",
         {{"requests", {{"cpu", "100m"}, {"memory", "128Mi"}}}, {"limits", {{"cpu", "500m"}, {"memory", "256Mi"}}}}},
        {"readinessProbe", {{"httpGet", {{"path", "/healthz"}, {"port", port}}}, {"periodSeconds", 10}}}};
  };
  bj::value pod = {{"apiVersion", "v1"},
                   {"kind", "Pod"},
                   {"metadata",
                    {{"name", name},
                     {"labels", {{"app", "bench"}, {"tier", i % 2 ? "web" : "api"}, {"shard", std::to_string(i % 16)}}},
                     {"annotations", {{"lumavane.test/purpose", purpose}}}}},
                   {"spec",
                    {{"nodeName", node},
                     {"containers", bj::array{container("app", "registry.example/app:1.2.3", 8080),
                                              container("sidecar", "registry.example/sidecar:0.9.1", 9090)}}}}};
  // Lets the pod stay on nodes that carry KWOK's NoSchedule taint.
  if (kwok_toleration) {
    pod.at("spec").as_object()["tolerations"] =
        bj::array{bj::object{{"key", "kwok.x-k8s.io/node"}, {"operator", "Exists"}, {"effect", "NoSchedule"}}};
  }
  return pod;
}

// A namespace that already exists counts as success, so a benchmark can be run again on the same
// one.
asio::awaitable<bool> ensure_namespace(kube::Client& c, std::string ns) {
  auto object = namespace_object(ns);
  auto made = co_await c.async_create(ctx(), ResourcePath::core("namespaces"), object);
  if (!made && !kube::is_already_exists(made.error())) {
    fail("namespace: " + made.error().text());
    co_return false;
  }
  co_return true;
}

// Three outcomes: true when the namespace has no pods, false when it has exactly the wanted
// number, and nullopt on an error or any other number.
asio::awaitable<std::optional<bool>> pods_missing(kube::Client& c, std::string ns, int want) {
  ListOptions count;
  count.limit = 1;
  auto existing = co_await c.async_list(ctx(), ResourcePath::core("pods").in(ns), count);
  if (!existing) {
    fail("count: " + existing.error().text());
    co_return std::nullopt;
  }
  std::int64_t have = static_cast<std::int64_t>(existing->at("items").as_array().size());
  // With a limit of 1 the server returns one pod and tells how many remain: 1 + 4999 gives 5000
  // without transferring the list. The field is absent when nothing remains.
  if (auto* rest = existing->at("metadata").as_object().if_contains("remainingItemCount")) have += rest->as_int64();
  if (have != 0 && have != want) {
    fail("namespace " + ns + " holds " + std::to_string(have) + " pods; delete it first");
    co_return std::nullopt;
  }
  co_return have == 0;
}

asio::awaitable<bool> create_pods(kube::Client& c, std::string ns, int count, std::vector<std::string> nodes,
                                  PodMaker make) {
  auto ex = co_await asio::this_coro::executor;
  int next = 0, failures = 0, running = 0;
  // The workers refer to locals of this coroutine, so it must not return before running is back to
  // 0; the loop below ensures that. No suspension lies between testing and advancing next, so on
  // one thread no index is handed out twice.
  auto worker = [&]() -> asio::awaitable<void> {
    while (next < count) {
      int i = next++;
      auto r = co_await c.async_create(ctx(), ResourcePath::core("pods").in(ns),
                                       make(i, nodes[static_cast<std::size_t>(i) % nodes.size()]));
      // Only the first failure is printed, the rest are just counted, and the workers carry on
      // with the remaining pods.
      if (!r && ++failures == 1) std::fprintf(stderr, "create: %s\n", r.error().text().c_str());
    }
    --running;
  };
  for (int w = 0; w < 64; ++w) {
    ++running;
    asio::co_spawn(ex, worker(), asio::detached);
  }
  while (running > 0) co_await pause(20ms);
  if (failures > 0) {
    fail(std::to_string(failures) + " pods could not be created");
    co_return false;
  }
  co_return true;
}

// Asks for a single pod that is not Running; an empty answer means that none is left. A failed
// request counts as not ready, and after 600 tries with 100 ms pauses, at least a minute, it gives
// up.
asio::awaitable<bool> wait_running(kube::Client& c, std::string ns) {
  ListOptions pending;
  pending.field_selector = "status.phase!=Running";
  pending.limit = 1;
  for (int i = 0; i < 600; ++i) {
    auto left = co_await c.async_list(ctx(), ResourcePath::core("pods").in(ns), pending);
    if (left && left->at("items").as_array().empty()) co_return true;
    co_await pause(100ms);
  }
  co_return false;
}

// Waits for Running even when the pods were already there, since an earlier run may have stopped
// before they were up.
asio::awaitable<bool> ensure_pods(kube::Client& c, std::string ns, int want, std::vector<std::string> nodes,
                                  PodMaker make) {
  if (!co_await ensure_namespace(c, ns)) co_return false;
  auto missing = co_await pods_missing(c, ns, want);
  if (!missing) co_return false;
  if (*missing) {
    auto started = std::chrono::steady_clock::now();
    // Gives create_pods the non-empty list that it needs.
    if (nodes.empty()) nodes.push_back("kwok-node-0");
    if (!co_await create_pods(c, ns, want, nodes, make)) co_return false;
    std::printf("created %d pods in %.1f s\n", want, ms_since(started) / 1000);
  }
  if (!co_await wait_running(c, ns)) {
    fail("pods did not all become Running");
    co_return false;
  }
  co_return true;
}

asio::awaitable<bool> ensure_objects(kube::Client& c, std::string ns, std::string resource, int want,
                                     std::function<bj::value(int)> make) {
  auto path = ResourcePath::core(std::move(resource));
  co_return co_await ensure_objects(c, std::move(ns), std::move(path), want, std::move(make));
}

// Works like ensure_pods for other kinds of object, but has no phase to wait for.
asio::awaitable<bool> ensure_objects(kube::Client& c, std::string ns, ResourcePath path, int want,
                                     std::function<bj::value(int)> make) {
  const std::string& resource = path.resource;
  const auto where = path.in(ns);
  // The whole list: with a label selector the server gives no remaining count.
  ListOptions count;
  // Leaves out objects that the cluster adds to a namespace by itself. Objects from make need this
  // label too, or a later run would count none and try to create them again.
  count.label_selector = "app=bench";
  auto existing = co_await c.async_list(ctx(), where, count);
  if (!existing) {
    fail("count: " + existing.error().text());
    co_return false;
  }
  const auto have = static_cast<std::int64_t>(existing->at("items").as_array().size());
  if (have == want) co_return true;
  if (have != 0) {
    fail("namespace " + ns + " holds " + std::to_string(have) + " " + resource + "; delete it first");
    co_return false;
  }
  auto started = std::chrono::steady_clock::now();
  auto ex = co_await asio::this_coro::executor;
  int next = 0, failures = 0, running = 0;
  auto worker = [&]() -> asio::awaitable<void> {
    while (next < want) {
      int i = next++;
      auto r = co_await c.async_create(ctx(), where, make(i));
      if (!r && ++failures == 1) std::fprintf(stderr, "create: %s\n", r.error().text().c_str());
    }
    --running;
  };
  for (int w = 0; w < 64; ++w) {
    // Raised before the worker is spawned, so the wait below cannot see 0 while workers are still
    // to start.
    ++running;
    asio::co_spawn(ex, worker(), asio::detached);
  }
  while (running > 0) co_await pause(20ms);
  if (failures > 0) {
    fail(std::to_string(failures) + " " + resource + " not created");
    co_return false;
  }
  std::printf("created %d %s in %.1f s\n", want, resource.c_str(), ms_since(started) / 1000);
  co_return true;
}

// Looks a process up in a file of "name pid" lines. Lines that do not parse are skipped, the last
// match wins if a name occurs twice, and -1 means not found or no readable file.
pid_t cluster_pid(const test_cluster::ClusterEnv& env, const std::string& name) {
  std::ifstream in(env.value("LUMAVANE_CLUSTER_PIDS"));
  pid_t found = -1;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string n;
    pid_t p = -1;
    if (fields >> n >> p && n == name) found = p;
  }
  return found;
}

}  // namespace lumavane::bench
