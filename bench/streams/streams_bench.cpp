// Container stream benchmark on the local test cluster, in one run against
// kubectl on the same pod:
// - port-forward throughput: M MiB sent through one forwarded connection to
//   the echo server and read back, through the engine's forwarder and
//   through `kubectl port-forward`; the same client code drives both;
// - log lines per second: a followed log of N lines read to its last line,
//   through the engine's log stream and through `kubectl logs -f` (its
//   output counted as it arrives).
// Medians of R runs and their ratios are printed. Target: at least kubectl's
// rate on both (ratio >= 1).
//
//   streams_bench ENVFILE [--megabytes M] [--lines N] [--runs R]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>

#include "bench_child.hpp"
#include "bench_cluster.hpp"
#include "bench_common.hpp"
#include "bench_echo.hpp"
#include "kube/streams/log_stream.hpp"
#include "kube/streams/port_forwarder.hpp"
#include "support/cluster_env.hpp"

namespace asio = boost::asio;
namespace bj = boost::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using asio::ip::tcp;
using lumavane::CallContext;
using lumavane::kube::LogOptions;
using lumavane::kube::LogStream;
using lumavane::kube::PortForwarder;
using lumavane::kube::ResourcePath;
using lumavane::kube::StreamClient;
using Clock = std::chrono::steady_clock;
namespace bench = lumavane::bench;

namespace {

struct Options {
  std::string env_file;
  int megabytes = 256;
  int lines = 500000;
  int runs = 3;
};

// Runs both sides against one pod and one log file. setup() must finish before any rate is taken,
// and cleanup() needs the engine's loop still running.
class Bench {
 public:
  Bench(Options o, const lumavane::test_cluster::ClusterEnv& env) : o_(std::move(o)), env_(env) {}

  // The calling thread drives the measurement and blocks on results, while engine_thread runs the
  // loop that produces them. rc starts at 1, so an exception anywhere in measure() is reported as
  // a failure and cleanup still follows.
  int run() {
    // The engine's side runs on a thread of its own, as the engine's I/O
    // does; the measuring client has its own.
    auto guard = asio::make_work_guard(engine_io_);
    // The work guard keeps run() from returning while the loop is idle between two operations.
    std::thread engine_thread([this] { engine_io_.run(); });
    int rc = 1;
    try {
      rc = measure();
    } catch (const std::exception& e) {
      bench::fail(e.what());
    }
    // Has to come before the loop is stopped: deleting the namespace goes through on_engine, which
    // would otherwise wait for a result that nobody produces.
    cleanup();
    guard.reset();
    engine_io_.stop();
    engine_thread.join();
    return rc;
  }

 private:
  lumavane::kube::TransportConfig config() const { return bench::admin_transport(env_); }

  // Runs op on the engine's thread and blocks the caller until it finishes; an exception from op
  // is rethrown here. Never call it from the engine's thread itself, because get() would then
  // block the loop that has to complete the work.
  template <class T>
  T on_engine(asio::awaitable<T> op) {
    return asio::co_spawn(engine_io_, std::move(op), asio::use_future).get();
  }

  void check(const lumavane::Status& st, const std::string& what) {
    if (!st) throw std::runtime_error(what + ": " + st.error().text());
  }

  // Builds things in the order they depend on each other: client, scratch directory, log file,
  // namespace, pod, and the Logs object that names the file. ns_ also names the scratch directory,
  // so cleanup() can remove both even if a later step throws.
  void setup() {
    auto made = StreamClient::create(engine_io_.get_executor(), config());
    if (!made) throw std::runtime_error(made.error().text());
    client_ = *made;
    ns_ = "lumavane-bench-streams-" + std::to_string(getpid());
    scratch_ = fs::temp_directory_path() / ns_;
    fs::create_directories(scratch_);
    fs::permissions(scratch_, fs::perms::all);
    log_file_ = (scratch_ / "bench.log").string();
    bench::write_container_log(log_file_, o_.lines);
    auto& rest = client_->rest();
    // Waits for the server's answer before returning, so the namespace exists by the time the pod
    // is requested. The what text tells which creation failed.
    auto create = [&](ResourcePath path, bj::value object, const std::string& what) {
      auto r = on_engine(rest.async_create(CallContext::with_timeout(30s), path, object));
      if (!r) throw std::runtime_error(what + ": " + r.error().text());
    };
    create(ResourcePath::core("namespaces"),
           {{"apiVersion", "v1"}, {"kind", "Namespace"}, {"metadata", {{"name", ns_}}}}, "namespace");
    create(ResourcePath::core("pods").in(ns_),
           {{"apiVersion", "v1"},
            {"kind", "Pod"},
            {"metadata", {{"name", "bench"}}},
            {"spec", {{"containers", bj::array{bj::object{{"name", "app"}, {"image", "registry.example/app:1"}}}}}}},
           "pod");
    // KWOK matches this object to the pod by name and namespace, so both must stay "bench" and
    // ns_. It then serves log_file_ as the log of container app.
    create(ResourcePath::of("kwok.x-k8s.io", "v1alpha1", "logs").in(ns_),
           {{"apiVersion", "kwok.x-k8s.io/v1alpha1"},
            {"kind", "Logs"},
            {"metadata", {{"name", "bench"}, {"namespace", ns_}}},
            {"spec",
             {{"logs",
               bj::array{bj::object{{"containers", bj::array{"app"}}, {"logsFile", log_file_}, {"follow", true}}}}}}},
           "Logs object");
    // Running, and serving this log (KWOK reads its objects asynchronously).
    for (int i = 0;; ++i) {
      // With 100 ms between tries this gives up after at least 30 s; slow requests make it longer.
      if (i == 300) throw std::runtime_error("the bench pod did not come up");
      LogOptions tail;
      tail.container = "app";
      tail.tail_lines = 1;
      auto last = on_engine(last_line(tail));
      // A log that cannot be opened yet gives an empty string, so it is simply tried again.
      // Finding the text proves that the pod's log is already served from the written file.
      if (last.find("bench line") != std::string::npos) break;
      std::this_thread::sleep_for(100ms);
    }
  }

  // Reads the stream to its end and returns the final line. A failed open returns an empty string
  // and a read error returns the last line so far, so the caller cannot tell errors from an empty
  // log; the polling in setup() does not need to.
  asio::awaitable<std::string> last_line(LogOptions options) {
    auto stream = co_await LogStream::async_open(CallContext::with_timeout(10s), *client_, ns_, "bench", options);
    if (!stream) co_return std::string();
    std::string last;
    for (;;) {
      auto line = co_await stream->async_next_line();
      // Two levels: the outer result is empty on a read error, the inner one when the log has
      // ended.
      if (!line || !*line) co_return last;
      last = std::string(**line);
    }
  }

  // Also called after a setup() that stopped half way, hence the checks for a missing client and
  // empty names. Failures of the delete request or of the directory removal are ignored, so they
  // do not change the result.
  void cleanup() {
    if (client_ && !ns_.empty()) {
      (void)on_engine(
          client_->rest().async_delete(CallContext::with_timeout(30s), ResourcePath::core("namespaces").named(ns_)));
    }
    std::error_code ignored;
    if (!scratch_.empty()) fs::remove_all(scratch_, ignored);
  }

  // Sends the megabytes through the forwarded port and reads them back; MB/s.
  double echo_rate(std::uint16_t port) {
    // The cast comes before the multiplication so that the product is computed in size_t: 256 MiB
    // is 268435456 bytes, but 2048 MiB would no longer fit an int.
    return bench::echo_rate(port, static_cast<std::size_t>(o_.megabytes) * 1024 * 1024);
  }

  // Starts a new forwarder for each measurement and reads its local port from it. Starting and
  // stopping it lie outside the timed echo.
  double engine_forward_rate() {
    auto forwarder = PortForwarder::start(client_, ns_, "bench", 8080, {});
    if (!forwarder) throw std::runtime_error(forwarder.error().text());
    double rate = echo_rate((*forwarder)->local_port());
    (*forwarder)->stop();
    return rate;
  }

  // The empty local part of ":8080" lets kubectl choose a free port, which is then read from its
  // first message. The child is destroyed on return, after the echo has been measured.
  double kubectl_forward_rate() {
    bench::Child kubectl(
        {"kubectl", "--kubeconfig=" + env_.kubeconfig_admin(), "-n", ns_, "port-forward", "pod/bench", ":8080"});
    auto port = kubectl.wait_for(std::regex("Forwarding from 127\\.0\\.0\\.1:([0-9]+)"));
    return echo_rate(static_cast<std::uint16_t>(std::stoi(port)));
  }

  // The time from opening the stream to its N-th line, and from its first
  // line to its N-th; lines per second of both.
  struct LogRate {
    double total;
    double streaming;
  };

  LogRate engine_log_rate() {
    // The closure is a named local because the coroutine uses its captures after every suspension;
    // on_engine blocks until the coroutine is done, so op outlives it. The whole loop runs on the
    // engine's thread, without a handover between threads for each line.
    auto op = [&]() -> asio::awaitable<LogRate> {
      LogOptions options;
      options.container = "app";
      options.follow = true;
      auto started = Clock::now();
      auto stream = co_await LogStream::async_open(CallContext::with_timeout(600s), *client_, ns_, "bench", options);
      if (!stream) throw std::runtime_error(stream.error().text());
      Clock::time_point first;
      for (int n = 0; n < o_.lines;) {
        auto line = co_await stream->async_next_line();
        if (!line) throw std::runtime_error(line.error().text());
        if (!*line) throw std::runtime_error("the followed log ended after " + std::to_string(n) + " lines");
        if (n++ == 0) first = Clock::now();
      }
      co_return LogRate{o_.lines / bench::seconds_since(started), (o_.lines - 1) / bench::seconds_since(first)};
    };
    return on_engine(op());
  }

  // The clock starts before the process does, so total includes kubectl's start and connection;
  // streaming leaves them out.
  LogRate kubectl_log_rate() {
    auto started = Clock::now();
    bench::Child kubectl(
        {"kubectl", "--kubeconfig=" + env_.kubeconfig_admin(), "-n", ns_, "logs", "-f", "bench", "-c", "app"});
    std::vector<char> buf(256 * 1024);
    Clock::time_point first;
    for (int n = 0; n < o_.lines;) {
      ssize_t got = read(kubectl.out(), buf.data(), buf.size());
      if (got <= 0) throw std::runtime_error("kubectl logs ended after " + std::to_string(n) + " lines");
      if (n == 0) first = Clock::now();
      // Lines are counted as newlines per chunk, so a line split across two reads counts once,
      // when its end arrives.
      n += static_cast<int>(std::count(buf.data(), buf.data() + got, '\n'));
    }
    return LogRate{o_.lines / bench::seconds_since(started), (o_.lines - 1) / bench::seconds_since(first)};
  }

  // Returns 0 only when both medians reach kubectl's rate. Exceptions pass through to run().
  int measure() {
    setup();
    std::vector<double> pf_engine, pf_kubectl, log_engine, log_kubectl, log_engine_s, log_kubectl_s;
    // Interleaved, so a slower moment of the machine hits both.
    for (int r = 0; r < o_.runs; ++r) {
      pf_engine.push_back(engine_forward_rate());
      pf_kubectl.push_back(kubectl_forward_rate());
      auto e = engine_log_rate();
      auto k = kubectl_log_rate();
      log_engine.push_back(e.total);
      log_engine_s.push_back(e.streaming);
      log_kubectl.push_back(k.total);
      log_kubectl_s.push_back(k.streaming);
    }
    // A ratio of medians, not a median of per-run ratios: engine runs of 800, 900 and 1000 against
    // kubectl runs of 500, 600 and 700 give 900 / 600 = 1.5.
    double pf_ratio = bench::median(pf_engine) / bench::median(pf_kubectl);
    double log_ratio = bench::median(log_engine) / bench::median(log_kubectl);
    std::printf("port-forward, %d MiB echoed through one connection (MB/s, runs: %s | %s)\n", o_.megabytes,
                bench::join(pf_engine, "%.0f").c_str(), bench::join(pf_kubectl, "%.0f").c_str());
    std::printf("  engine %.1f MB/s, kubectl %.1f MB/s, ratio %.2f\n", bench::median(pf_engine),
                bench::median(pf_kubectl), pf_ratio);
    std::printf("followed log, %d lines (lines/s from opening; runs: %s | %s)\n", o_.lines,
                bench::join(log_engine, "%.0f").c_str(), bench::join(log_kubectl, "%.0f").c_str());
    std::printf("  engine %.0f lines/s, kubectl %.0f lines/s, ratio %.2f\n", bench::median(log_engine),
                bench::median(log_kubectl), log_ratio);
    std::printf("  from the first line: engine %.0f lines/s, kubectl %.0f lines/s, ratio %.2f\n",
                bench::median(log_engine_s), bench::median(log_kubectl_s),
                bench::median(log_engine_s) / bench::median(log_kubectl_s));
    // The from-first-line ratio is printed for information and plays no part in the target.
    bool met = pf_ratio >= 1.0 && log_ratio >= 1.0;
    std::printf("target (both ratios >= 1): %s\n", met ? "met" : "missed");
    return met ? 0 : 1;
  }

  Options o_;
  const lumavane::test_cluster::ClusterEnv& env_;
  // Declared before client_, so the client, which was created on this context's executor, releases
  // its share before the context is destroyed.
  asio::io_context engine_io_;
  std::shared_ptr<StreamClient> client_;
  std::string ns_;
  fs::path scratch_;
  std::string log_file_;
};

}  // namespace

int main(int argc, char** argv) {
  bench::set_program_name("streams_bench");
  Options o;
  const bool parsed = bench::parse_args(argc, argv, o.env_file,
                                        {{"--megabytes", &o.megabytes}, {"--lines", &o.lines}, {"--runs", &o.runs}}, {},
                                        bench::MissingValue::exit);
  // At least two lines are needed, because the streaming rate divides lines - 1 by the time since
  // the first one.
  if (!parsed || o.megabytes < 1 || o.lines < 2 || o.runs < 1) {
    return bench::usage("streams_bench ENVFILE [--megabytes M] [--lines N] [--runs R]");
  }
  auto env = lumavane::test_cluster::ClusterEnv::load(o.env_file.c_str());
  if (!bench::cluster_usable(env)) return 2;
  return Bench(o, env).run();
}
