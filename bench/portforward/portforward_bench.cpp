// Port-forward session benchmark on the local test cluster, in one run
// against `kubectl port-forward` to the same pod (whose port reaches the
// cluster's echo server):
// - throughput: M MiB sent through one forwarded connection and read back,
//   through a session of the real engine ("portforwards.start") and through
//   kubectl; with the CPU the engine (or kubectl), KWOK and the API server
//   used meanwhile, since the test kubelet is the limit;
// - connection set-up: N connections one after the other, each sending one
//   byte and reading it back;
// - the session's own relay in this process against a direct connection to
//   an echo server on loopback, both figures, so its cost shows apart from
//   the cluster's.
// Medians of R runs are printed. Target: the engine at least as fast as
// kubectl (throughput ratio >= 1).
//
//   portforward_bench ENVFILE [--megabytes M] [--connections N] [--runs R]

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <boost/json.hpp>

#include "bench_child.hpp"
#include "bench_cluster.hpp"
#include "bench_common.hpp"
#include "bench_echo.hpp"
#include "cluster/portforward/session.hpp"
#include "support/cluster_env.hpp"
#include "testing/engine_process.hpp"

namespace asio = boost::asio;
namespace bj = boost::json;
using asio::ip::tcp;
using namespace std::chrono_literals;
namespace bench = lumavane::bench;
namespace pf = lumavane::cluster::portforward;

namespace {

// Measures forwarding to one pod, turn by turn through a freshly started engine, then kubectl,
// then an in-process session, and prints medians. Bench::run wraps measure, which looks up the two
// server process ids, lets setup create a namespace with a running pod, and then repeats the three
// turns. The engine and kubectl turns differ only in how they obtain a local port; both hand it to
// measure_port, so their figures compare directly. The relay turn needs no pod, since LocalEcho
// answers on loopback. Failures travel as exceptions up to run, which deletes the namespace either
// way.
struct Options {
  std::string env_file;
  int megabytes = 256;
  int connections = 100;
  int runs = 3;
};

// CPU used by a set of processes over one measurement, as a share of one core.
class CpuMeter {
 public:
  // The clock and the CPU counters are read on construction, so the measured span starts where the
  // object is declared. before_ keeps the order of pids_, and percent() pairs the two by index.
  explicit CpuMeter(std::vector<pid_t> pids) : pids_(std::move(pids)), started_(std::chrono::steady_clock::now()) {
    for (auto p : pids_) before_.push_back(bench::cpu_seconds(p));
  }
  // CPU seconds gained since construction over wall seconds: 1.5 s of CPU in 2 s of wall time
  // gives 75, and a process with several busy threads can pass 100. The results keep the order of
  // the pids given.
  std::vector<double> percent() const {
    const double wall = bench::seconds_since(started_);
    std::vector<double> out;
    for (std::size_t i = 0; i < pids_.size(); ++i)
      out.push_back(100 * (bench::cpu_seconds(pids_[i]) - before_[i]) / wall);
    return out;
  }

 private:
  std::vector<pid_t> pids_;
  std::vector<double> before_;
  std::chrono::steady_clock::time_point started_;
};

// An echo server on loopback on a thread of its own.
class LocalEcho {
 public:
  // Port 0 lets the system choose a free port. The acceptor already listens when the constructor
  // returns, so a client may connect before the thread reaches its first accept.
  LocalEcho() : acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters: shutdown makes the blocked accept fail, which ends serve(), and only after
  // that join can no new entry reach connections_. Each connection thread then ends once its peer
  // closes, so clients must have closed their sockets or this blocks.
  ~LocalEcho() {
    ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
    thread_.join();
    for (auto& t : connections_) t.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  void serve() {
    for (;;) {
      boost::system::error_code ec;
      tcp::socket s(io_);
      acceptor_.accept(s, ec);
      if (ec) return;
      // Each connection gets its own thread, with the socket moved into it. The calls are all
      // blocking, so nobody has to run io_; it only has to outlive the sockets, which the joins in
      // the destructor ensure.
      connections_.emplace_back([s = std::move(s)]() mutable {
        std::vector<char> buf(256 * 1024);
        boost::system::error_code e;
        for (;;) {
          auto n = s.read_some(asio::buffer(buf), e);
          // End of stream arrives as an error too, so a client that closes normally also ends the
          // loop here.
          if (e) break;
          asio::write(s, asio::buffer(buf.data(), n), e);
          if (e) break;
        }
      });
    }
  }
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
  std::vector<std::thread> connections_;
};

class Bench {
 public:
  Bench(Options o, const lumavane::test_cluster::ClusterEnv& env) : o_(std::move(o)), env_(env) {}

  // rc starts at 1, so an exception from set-up or from a turn gives a failing exit code after its
  // text is reported. Deleting the namespace takes the pod with it, and --wait=false returns
  // without waiting for that to finish.
  int run() {
    int rc = 1;
    try {
      rc = measure();
    } catch (const std::exception& e) {
      bench::fail(e.what());
    }
    kubectl("delete namespace " + ns_ + " --wait=false");
    return rc;
  }

 private:
  // The cast comes before the multiplication, because 2048 MiB is 2147483648 bytes, one more than
  // a 32-bit int holds.
  std::size_t total() const { return static_cast<std::size_t>(o_.megabytes) * 1024 * 1024; }

  // Gives the raw status of std::system, where 0 means success; kubectl's own output is dropped.
  // The args go to the shell as they are, so callers write them as they would on a command line.
  int kubectl(const std::string& args) const {
    return std::system(
        ("kubectl --kubeconfig " + bench::quoted(env_.kubeconfig_admin()) + " " + args + " >/dev/null 2>&1").c_str());
  }

  void setup() {
    // The process id keeps benchmarks running side by side on one machine in separate namespaces.
    ns_ = "lumavane-bench-pf-" + std::to_string(getpid());
    if (kubectl("create namespace " + ns_) != 0) throw std::runtime_error("cannot create namespace " + ns_);
    const std::string pod = R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"bench"},)"
                            R"("spec":{"containers":[{"name":"app","image":"registry.example/app:1"}]}})";
    // The namespace's default service account comes a moment later.
    for (int i = 0; kubectl("-n " + ns_ + " get serviceaccount default") != 0; ++i) {
      // 300 pauses of 100 ms make at least 30 s, plus the time of the kubectl calls themselves.
      // Going on without the account would have the API server reject the pod.
      if (i == 300) throw std::runtime_error("no default service account in " + ns_);
      std::this_thread::sleep_for(100ms);
    }
    // The JSON is an argument to printf and not its format, so it passes through unchanged. A
    // pipeline's status is that of its last command, so a failed apply is what shows here.
    if (std::system(("printf '%s' " + bench::quoted(pod) + " | kubectl --kubeconfig " +
                     bench::quoted(env_.kubeconfig_admin()) + " -n " + ns_ + " apply -f - >/dev/null 2>&1")
                        .c_str()) != 0) {
      throw std::runtime_error("cannot create the bench pod");
    }
    if (kubectl("-n " + ns_ + " wait --for=jsonpath={.status.phase}=Running pod/bench --timeout=60s") != 0) {
      throw std::runtime_error("the bench pod did not come up");
    }
  }

  // Sends one request line and reads lines until the reply with the same id, skipping
  // notifications, which carry no id. params must already be JSON text. The 30 s limit applies to
  // each line read, so other traffic can stretch the whole call beyond it.
  bj::value engine_call(lumavane::engine::testing::EngineProcess& engine, const std::string& method,
                        const std::string& params) {
    const int id = ++next_id_;
    engine.send(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method + R"(","params":)" +
                params + "}\n");
    while (auto line = engine.read_line(30s)) {
      auto v = bj::parse(*line);
      const auto* got = v.as_object().if_contains("id");
      if (!got || *got != id) continue;
      if (const auto* r = v.as_object().if_contains("result")) return *r;
      // A reply to this request without a result is an error reply; the whole line goes into the
      // message.
      throw std::runtime_error(method + ": " + *line);
    }
    throw std::runtime_error(method + ": no reply");
  }

  struct Turn {
    double rate = 0;
    std::vector<double> cpu;  // forwarder, KWOK, API server
    std::vector<double> setups;
  };

  // The meter is read before the set-up connections begin, so the CPU shares cover the bulk
  // transfer alone. The order of the pids fixes the meaning of the indexes in Turn::cpu, which
  // measure() prints by position.
  Turn measure_port(std::uint16_t port, pid_t forwarder) {
    Turn t;
    CpuMeter meter({forwarder, kwok_, apiserver_});
    t.rate = bench::echo_rate(port, total());
    t.cpu = meter.percent();
    t.setups = bench::connection_setups(port, o_.connections);
    return t;
  }

  Turn engine_turn() {
    lumavane::engine::testing::EngineProcess engine(lumavane::engine::testing::EngineProcess::Options{
        LUMAVANE_ENGINE_BINARY, {"--kubeconfig", env_.kubeconfig_admin()}});
    auto session =
        engine_call(engine, "portforwards.start",
                    R"({"namespace":")" + ns_ + R"(","targetKind":"pod","targetName":"bench","remotePort":8080})");
    // The request named no local port, so the one to measure comes from the reply.
    auto t = measure_port(static_cast<std::uint16_t>(session.at("localPort").as_int64()), engine.pid());
    engine.close_stdin();
    // Waiting for the exit keeps this engine from running on into kubectl's turn.
    engine.wait();
    return t;
  }

  Turn kubectl_turn() {
    // ":8080" leaves the local port to kubectl, so it has to be read from the line it prints once
    // it listens.
    bench::Child child(
        {"kubectl", "--kubeconfig=" + env_.kubeconfig_admin(), "-n", ns_, "port-forward", "pod/bench", ":8080"});
    auto port = child.wait_for(std::regex("Forwarding from 127\\.0\\.0\\.1:([0-9]+)"));
    // The measurement finishes before child is destroyed, so the forward is held for the whole
    // turn.
    return measure_port(static_cast<std::uint16_t>(std::stoi(port)), child.pid());
  }

  // The session's relay alone: this process's session in front of a local
  // echo server, against the same echo server reached directly.
  struct Relay {
    double relayed = 0, direct = 0;
    double relayed_setup = 0, direct_setup = 0;
  };
  Relay relay_turn() {
    // Declared first and so destroyed last: its destructor waits for the connection threads, which
    // end only when the relay's sockets to it are closed.
    LocalEcho echo;
    asio::io_context io;
    // Without the guard, run() could return in both threads before the session has queued any
    // work.
    auto work = asio::make_work_guard(io);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) threads.emplace_back([&] { io.run(); });
    // Two threads run io, so the strand keeps handlers bound to it from running at the same time.
    auto strand = asio::make_strand(io.get_executor());
    tcp::acceptor listener(strand, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    pf::PortForwardSession info;
    info.status = pf::kActive;
    // Read before the listener is moved into the session; the moved-from acceptor is no longer
    // open and has no endpoint to ask.
    const auto port = listener.local_endpoint().port();
    pf::PodForward hop;
    hop.local_port = echo.port();
    auto session = std::make_shared<pf::Session>(strand, std::move(listener), std::move(hop), info);
    session->start();
    Relay r;
    r.relayed = bench::echo_rate(port, total());
    r.direct = bench::echo_rate(echo.port(), total());
    r.relayed_setup = bench::median(bench::connection_setups(port, o_.connections));
    r.direct_setup = bench::median(bench::connection_setups(echo.port(), o_.connections));
    // Blocks until the session has stopped, while the two threads still run io. It must precede
    // the joins, since a pending asynchronous operation would keep run() from returning.
    asio::co_spawn(io, session->async_stop(), asio::use_future).get();
    work.reset();
    for (auto& t : threads) t.join();
    return r;
  }

  int measure() {
    kwok_ = bench::cluster_pid(env_, "kwok");
    apiserver_ = bench::cluster_pid(env_, "kube-apiserver");
    setup();
    std::vector<Turn> engine, kube;
    std::vector<Relay> relay;
    // Interleaved, so a slower moment of the machine hits both.
    for (int r = 0; r < o_.runs; ++r) {
      engine.push_back(engine_turn());
      kube.push_back(kubectl_turn());
      relay.push_back(relay_turn());
    }
    auto pick = [](const auto& turns, auto field) {
      std::vector<double> v;
      for (const auto& t : turns) v.push_back(field(t));
      return v;
    };
    auto rate = [](const Turn& t) { return t.rate; };
    auto setup_median = [](const Turn& t) { return bench::median(t.setups); };
    const auto e_rate = pick(engine, rate), k_rate = pick(kube, rate);
    // A ratio of medians, not a median of per-run ratios: medians of 300 and 250 MB/s give 1.20.
    const double ratio = bench::median(e_rate) / bench::median(k_rate);
    std::printf("throughput, %d MiB echoed through one connection (MB/s, runs: %s | %s)\n", o_.megabytes,
                bench::join(e_rate, "%.0f").c_str(), bench::join(k_rate, "%.0f").c_str());
    std::printf("  engine session %.1f MB/s, kubectl %.1f MB/s, ratio %.2f\n", bench::median(e_rate),
                bench::median(k_rate), ratio);
    // The three positions follow the pid list in measure_port, so both lists and this bound change
    // together.
    for (std::size_t i = 0; i < 3; ++i) {
      static const char* const who[] = {"forwarder (engine | kubectl)", "KWOK", "API server"};
      auto cpu = [i](const Turn& t) { return t.cpu[i]; };
      std::printf("  CPU of %s during the turn: %.0f %% | %.0f %%\n", who[i], bench::median(pick(engine, cpu)),
                  bench::median(pick(kube, cpu)));
    }
    std::printf("connection set-up, %d sequential connections (median ms per connection): engine %.2f, kubectl %.2f\n",
                o_.connections, bench::median(pick(engine, setup_median)), bench::median(pick(kube, setup_median)));
    std::printf("session relay alone, loopback echo: relayed %.0f MB/s, direct %.0f MB/s; set-up %.3f ms | %.3f ms\n",
                bench::median(pick(relay, [](const Relay& r) { return r.relayed; })),
                bench::median(pick(relay, [](const Relay& r) { return r.direct; })),
                bench::median(pick(relay, [](const Relay& r) { return r.relayed_setup; })),
                bench::median(pick(relay, [](const Relay& r) { return r.direct_setup; })));
    // Only throughput decides the exit code; CPU, set-up and relay figures are printed for
    // information.
    const bool met = ratio >= 1.0;
    std::printf("target (throughput ratio >= 1): %s\n", met ? "met" : "missed");
    return met ? 0 : 1;
  }

  Options o_;
  // A reference, so the caller's environment must outlive this object, as it does in main.
  const lumavane::test_cluster::ClusterEnv& env_;
  std::string ns_;
  pid_t kwok_ = -1, apiserver_ = -1;
  int next_id_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  bench::set_program_name("portforward_bench");
  Options o;
  const bool parsed = bench::parse_args(
      argc, argv, o.env_file, {{"--megabytes", &o.megabytes}, {"--connections", &o.connections}, {"--runs", &o.runs}},
      {}, bench::MissingValue::exit);
  // At least one run and one connection leave every median a sample to work on.
  if (!parsed || o.megabytes < 1 || o.connections < 1 || o.runs < 1) {
    return bench::usage("portforward_bench ENVFILE [--megabytes M] [--connections N] [--runs R]");
  }
  auto env = lumavane::test_cluster::ClusterEnv::load(o.env_file.c_str());
  if (!bench::cluster_usable(env)) return 2;
  return Bench(o, env).run();
}
