// The engine's live log stream and terminal on the local test cluster, in
// one run against kubectl on the same pod:
// - lines per second of a followed log of N lines read to its last line
//   through "/api/stream/logs" (server-sent events, counted as they arrive)
//   and through `kubectl logs -f`;
// - a line written to the log while both follow it: how much later than
//   kubectl it reaches "/api/stream/logs" (what the engine adds to KWOK's and
//   the API server's time);
// - keystroke round trip: one key typed and its echo seen, K times, through
//   "/api/stream/exec" (WebSocket, a shell with a terminal), through a
//   direct exec of the same shell with the engine's client (the engine's
//   overhead is the difference), and through `kubectl exec -i ... cat`.
// Medians of R runs are printed with their ratios.
//
//   log_terminal_bench ENVFILE [--lines N] [--keys K] [--runs R]

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "bench_child.hpp"
#include "bench_common.hpp"
#include "cluster/manager.hpp"
#include "kube/streams/exec_session.hpp"
#include "stream/manager_access/manager_cluster_access.hpp"
#include "stream/stream_server.hpp"
#include "support/cluster_env.hpp"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;
namespace bench = lumavane::bench;

namespace {

struct Options {
  std::string env_file;
  int lines = 500000;
  int keys = 200;
  int runs = 3;
};

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// What a stream has given so far, with when each read completed: a line
// came with the read that completed it.
class Arrivals {
 public:
  void add(const char* data, std::size_t n) {
    std::lock_guard lock(mu_);
    text_.append(data, n);
    reads_.emplace_back(text_.size(), Clock::now());
  }
  // When the read that completed `needle` came; none within `limit`.
  std::optional<Clock::time_point> of(const std::string& needle, Clock::duration limit) {
    for (const auto until = Clock::now() + limit;; std::this_thread::sleep_for(1ms)) {
      {
        std::lock_guard lock(mu_);
        if (const auto at = text_.find(needle); at != std::string::npos) {
          for (const auto& [size, when] : reads_) {
            if (size >= at + needle.size()) return when;
          }
        }
      }
      if (Clock::now() >= until) return std::nullopt;
    }
  }

 private:
  std::mutex mu_;
  std::string text_;
  std::vector<std::pair<std::size_t, Clock::time_point>> reads_;
};

int kubectl(const std::string& kubeconfig, const std::string& args, const std::string& input = {}) {
  std::string command = "kubectl --kubeconfig '" + kubeconfig + "' " + args + " >/dev/null 2>&1";
  if (!input.empty()) command = "printf '%s' '" + input + "' | " + command;
  return std::system(command.c_str());
}

class Bench {
 public:
  Bench(Options o, const lumavane::test_cluster::ClusterEnv& env)
      : o_(std::move(o)), env_(env), work_(engine_io_.get_executor()) {
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { engine_io_.run(); });
  }
  ~Bench() {
    server_.reset();
    work_.reset();
    engine_io_.stop();
    for (auto& t : threads_) t.join();
  }

  int run() {
    int rc = 1;
    try {
      setup();
      rc = measure();
    } catch (const std::exception& e) {
      bench::fail(e.what());
    }
    if (!ns_.empty()) kubectl(env_.kubeconfig_admin(), "delete namespace " + ns_ + " --wait=false");
    std::error_code ignored;
    if (!scratch_.empty()) fs::remove_all(scratch_, ignored);
    return rc;
  }

 private:
  void setup() {
    auto made = lumavane::cluster::NewManager(env_.kubeconfig_admin(), engine_io_.get_executor());
    if (!made) throw std::runtime_error(made.error().text());
    manager_ = std::move(*made);
    server_ = lumavane::stream::NewStreamServer(engine_io_.get_executor(),
                                                lumavane::stream::manager_cluster_access(*manager_));
    if (auto s = server_->Start("127.0.0.1:0"); !s) throw std::runtime_error(s.error().text());

    ns_ = "lumavane-bench-logterm-" + std::to_string(getpid());
    scratch_ = fs::temp_directory_path() / ns_;
    fs::create_directories(scratch_);
    fs::permissions(scratch_, fs::perms::all);
    log_file_ = (scratch_ / "bench.log").string();
    const auto& log_file = log_file_;
    bench::write_container_log(log_file, o_.lines);
    const auto& kc = env_.kubeconfig_admin();
    if (kubectl(kc, "create namespace " + ns_) != 0) throw std::runtime_error("cannot create the namespace");
    kubectl(kc, "wait --for=create --timeout=30s serviceaccount/default -n " + ns_);
    std::string manifest =
        "apiVersion: v1\nkind: Pod\nmetadata: {name: bench}\nspec:\n  containers: [{name: app, image: x}]\n---\n"
        "apiVersion: kwok.x-k8s.io/v1alpha1\nkind: Logs\nmetadata: {name: bench}\nspec:\n  logs:\n"
        "  - containers: [app]\n    logsFile: " +
        log_file + "\n    follow: true\n";
    if (kubectl(kc, "apply -n " + ns_ + " -f -", manifest) != 0) throw std::runtime_error("cannot make the pod");
    kubectl(kc, "wait --for=condition=Ready --timeout=30s -n " + ns_ + " pod/bench");
    // KWOK reads the Logs object asynchronously.
    for (int i = 0;; ++i) {
      if (i == 300) throw std::runtime_error("the bench pod does not serve its log");
      std::string cmd = "kubectl --kubeconfig '" + kc + "' logs -n " + ns_ + " bench -c app --tail=1 2>/dev/null";
      FILE* p = popen(cmd.c_str(), "r");
      char buf[256] = {};
      std::size_t n = p ? std::fread(buf, 1, sizeof(buf) - 1, p) : 0;
      if (p) pclose(p);
      if (n > 0 && std::strstr(buf, "bench line")) break;
      std::this_thread::sleep_for(100ms);
    }
  }

  tcp::socket connect(asio::io_context& io) {
    tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(server_->GetPort())});
    timeval limit{60, 0};
    ::setsockopt(s.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    return s;
  }

  // Lines per second from opening to the N-th data event.
  double engine_log_rate() {
    asio::io_context io;
    auto socket = connect(io);
    const auto started = Clock::now();
    std::string request = "GET /api/stream/logs?token=" + server_->Token() + "&namespace=" + ns_ +
                          "&pod=bench&container=app&follow=true&tailLines=" + std::to_string(o_.lines) +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    asio::write(socket, asio::buffer(request));
    // Data events counted as the bytes arrive; the marker has no repeated
    // prefix, so a mismatch only restarts the match.
    static constexpr std::string_view marker = "data: \"";
    std::vector<char> buf(256 * 1024);
    std::size_t matched = 0;
    long seen = 0;
    while (seen < o_.lines) {
      boost::system::error_code ec;
      std::size_t n = socket.read_some(asio::buffer(buf), ec);
      if (ec) throw std::runtime_error("the log stream ended after " + std::to_string(seen) + " lines");
      for (std::size_t i = 0; i < n; ++i) {
        const char c = buf[i];
        if (c == marker[matched]) {
          if (++matched == marker.size()) {
            ++seen;
            matched = 0;
          }
        } else {
          matched = c == marker[0] ? 1 : 0;
        }
      }
    }
    return o_.lines / bench::seconds_since(started);
  }

  double kubectl_log_rate() {
    const auto started = Clock::now();
    bench::Child k({"kubectl", "--kubeconfig=" + env_.kubeconfig_admin(), "-n", ns_, "logs", "-f", "bench", "-c", "app",
                    "--tail=" + std::to_string(o_.lines)});
    std::vector<char> buf(256 * 1024);
    for (long n = 0; n < o_.lines;) {
      ssize_t got = read(k.out(), buf.data(), buf.size());
      if (got <= 0) throw std::runtime_error("kubectl logs ended after " + std::to_string(n) + " lines");
      n += std::count(buf.data(), buf.data() + got, '\n');
    }
    return o_.lines / bench::seconds_since(started);
  }

  // Lines written to the log while "/api/stream/logs" and `kubectl logs -f`
  // both follow it: milliseconds by which each reached the engine's stream
  // after kubectl (negative: before).
  std::vector<double> late_line_lags(int round) {
    asio::io_context io;
    auto socket = connect(io);
    const std::string request = "GET /api/stream/logs?token=" + server_->Token() + "&namespace=" + ns_ +
                                "&pod=bench&container=app&follow=true&tailLines=0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    asio::write(socket, asio::buffer(request));
    bench::Child k({"kubectl", "--kubeconfig=" + env_.kubeconfig_admin(), "-n", ns_, "logs", "-f", "bench", "-c", "app",
                    "--tail=0"});
    Arrivals engine, direct;
    std::thread engine_reader([&] {
      std::array<char, 4096> buf{};
      for (boost::system::error_code ec; !ec;) engine.add(buf.data(), socket.read_some(asio::buffer(buf), ec));
    });
    std::thread kubectl_reader([&] {
      std::array<char, 4096> buf{};
      for (ssize_t n; (n = read(k.out(), buf.data(), buf.size())) > 0;)
        direct.add(buf.data(), static_cast<std::size_t>(n));
    });
    auto write_line = [&](const std::string& text) {
      std::ofstream(log_file_, std::ios::app) << "2024-05-01T10:00:01.000000000Z stdout F " << text << "\n";
    };
    std::vector<double> lags;
    std::string failed;
    // Both follow once a first line has come through each.
    const std::string first = "round " + std::to_string(round) + " follows";
    for (int i = 0; i < 100 && (!engine.of(first, 0s) || !direct.of(first, 0s)); ++i) {
      write_line(first);
      engine.of(first, 100ms);
      direct.of(first, 100ms);
    }
    for (int i = 0; i < 20 && failed.empty(); ++i) {
      const std::string text = "round " + std::to_string(round) + " late line " + std::to_string(i);
      write_line(text);
      const auto at_engine = engine.of(text, 30s);
      const auto at_kubectl = direct.of(text, 30s);
      if (!at_engine || !at_kubectl) failed = text + " did not come through " + (at_engine ? "kubectl" : "the engine");
      if (failed.empty()) lags.push_back(micros(*at_engine - *at_kubectl) / 1000);
      std::this_thread::sleep_for(50ms);
    }
    ::shutdown(socket.native_handle(), SHUT_RDWR);
    ::kill(k.pid(), SIGTERM);
    engine_reader.join();
    kubectl_reader.join();
    if (!failed.empty()) throw std::runtime_error(failed);
    return lags;
  }

  // Median microseconds from a key sent to its echo, through the terminal.
  double engine_keystroke() {
    asio::io_context io;
    websocket::stream<tcp::socket> ws(connect(io));
    ws.handshake("127.0.0.1", "/api/stream/exec?token=" + server_->Token() + "&namespace=" + ns_ +
                                  "&pod=bench&container=app&shell=/bin/sh");
    ws.text(true);
    beast::flat_buffer buffer;
    std::string output;
    auto wait_for = [&](char key) {
      while (output.find(key) == std::string::npos) {
        buffer.clear();
        ws.read(buffer);
        if (!ws.got_text()) output += beast::buffers_to_string(buffer.data());
      }
    };
    ws.write(asio::buffer(std::string("echo ready\n")));
    output.clear();
    while (output.find("ready\r\n") == std::string::npos) {
      buffer.clear();
      ws.read(buffer);
      if (!ws.got_text()) output += beast::buffers_to_string(buffer.data());
    }
    std::vector<double> rtts;
    for (int i = 0; i < o_.keys; ++i) {
      const char key = static_cast<char>('a' + i % 26);
      output.clear();
      const auto sent = Clock::now();
      ws.write(asio::buffer(&key, 1));
      wait_for(key);
      rtts.push_back(micros(Clock::now() - sent));
    }
    ws.write(
        asio::buffer(std::string("\x15"
                                 "exit\n")));
    return bench::median(rtts);
  }

  // The same through the engine's exec client, without the stream server.
  double direct_keystroke() {
    using lumavane::kube::ExecEvent;
    using lumavane::kube::ExecSession;
    auto op = [&]() -> asio::awaitable<double> {
      auto client =
          lumavane::stream::manager_cluster_access(*manager_)->stream_client("", co_await asio::this_coro::executor);
      if (!client) throw std::runtime_error(client.error().text());
      lumavane::kube::ExecRequest r;
      r.ns = ns_;
      r.pod = "bench";
      r.container = "app";
      r.command = {"/bin/sh"};
      r.input = true;
      r.tty = true;
      auto opened = co_await ExecSession::async_exec(lumavane::CallContext::with_timeout(300s), **client, r);
      if (!opened) throw std::runtime_error(opened.error().text());
      auto session = std::move(*opened);
      std::string output;
      auto wait_for = [&](std::string needle) -> asio::awaitable<void> {
        while (output.find(needle) == std::string::npos) {
          auto event = co_await session.async_next();
          if (!event || event->kind == ExecEvent::Kind::exited) throw std::runtime_error("the shell ended");
          output += event->data;
        }
      };
      (void)co_await session.async_write_input("echo ready\n");
      co_await wait_for("ready\r\n");
      std::vector<double> rtts;
      for (int i = 0; i < o_.keys; ++i) {
        const std::string key(1, static_cast<char>('a' + i % 26));
        output.clear();
        const auto sent = Clock::now();
        (void)co_await session.async_write_input(key);
        co_await wait_for(key);
        rtts.push_back(micros(Clock::now() - sent));
      }
      (void)co_await session.async_write_input(
          "\x15"
          "exit\n");
      session.abort();
      co_return bench::median(rtts);
    };
    auto strand = asio::make_strand(engine_io_);
    return asio::co_spawn(strand, op(), asio::use_future).get();
  }

  // kubectl has no terminal without one of its own: a line through `cat`.
  double kubectl_keystroke() {
    bench::Child k({"kubectl", "--kubeconfig=" + env_.kubeconfig_admin(), "-n", ns_, "exec", "-i", "bench", "-c", "app",
                    "--", "cat"},
                   true);
    auto round = [&](const std::string& line) {
      if (write(k.in(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        throw std::runtime_error("kubectl exec took no input");
      }
      std::string back;
      char buf[256];
      while (back.find('\n') == std::string::npos) {
        ssize_t n = read(k.out(), buf, sizeof(buf));
        if (n <= 0) throw std::runtime_error("kubectl exec ended");
        back.append(buf, static_cast<std::size_t>(n));
      }
    };
    round("ready\n");
    std::vector<double> rtts;
    for (int i = 0; i < o_.keys; ++i) {
      const auto sent = Clock::now();
      round(std::string(1, static_cast<char>('a' + i % 26)) + "\n");
      rtts.push_back(micros(Clock::now() - sent));
    }
    return bench::median(rtts);
  }

  int measure() {
    std::vector<double> log_engine, log_kubectl, late_lags, key_engine, key_direct, key_kubectl;
    // Interleaved, so a slower moment of the machine hits all of them.
    for (int r = 0; r < o_.runs; ++r) {
      log_engine.push_back(engine_log_rate());
      log_kubectl.push_back(kubectl_log_rate());
      const auto lags = late_line_lags(r);
      late_lags.insert(late_lags.end(), lags.begin(), lags.end());
      key_engine.push_back(engine_keystroke());
      key_direct.push_back(direct_keystroke());
      key_kubectl.push_back(kubectl_keystroke());
    }
    const double log_ratio = bench::median(log_engine) / bench::median(log_kubectl);
    std::printf("followed log, %d lines through \"/api/stream/logs\" (lines/s; runs: %s | %s)\n", o_.lines,
                bench::join(log_engine, "%.0f").c_str(), bench::join(log_kubectl, "%.0f").c_str());
    std::printf("  engine %.0f lines/s, kubectl logs -f %.0f lines/s, ratio %.2f\n", bench::median(log_engine),
                bench::median(log_kubectl), log_ratio);
    std::printf("a line written later, %zu lines: after kubectl logs -f by median %.1f ms, at most %.1f ms\n",
                late_lags.size(), bench::median(late_lags), *std::max_element(late_lags.begin(), late_lags.end()));
    std::printf("keystroke round trip, median of %d keys (us; runs: %s | %s | %s)\n", o_.keys,
                bench::join(key_engine, "%.0f").c_str(), bench::join(key_direct, "%.0f").c_str(),
                bench::join(key_kubectl, "%.0f").c_str());
    std::printf(
        "  \"/api/stream/exec\" %.0f us, direct exec %.0f us (engine overhead %.0f us), kubectl exec %.0f us,"
        " ratio to kubectl %.2f\n",
        bench::median(key_engine), bench::median(key_direct), bench::median(key_engine) - bench::median(key_direct),
        bench::median(key_kubectl), bench::median(key_engine) / bench::median(key_kubectl));
    return 0;
  }

  Options o_;
  const lumavane::test_cluster::ClusterEnv& env_;
  asio::io_context engine_io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::vector<std::thread> threads_;
  std::unique_ptr<lumavane::cluster::Manager> manager_;
  std::unique_ptr<lumavane::stream::StreamServer> server_;
  std::string ns_;
  fs::path scratch_;
  std::string log_file_;
};

}  // namespace

int main(int argc, char** argv) {
  bench::set_program_name("log_terminal_bench");
  Options o;
  const bool parsed =
      bench::parse_args(argc, argv, o.env_file, {{"--lines", &o.lines}, {"--keys", &o.keys}, {"--runs", &o.runs}}, {},
                        bench::MissingValue::exit);
  if (!parsed || o.lines < 1 || o.keys < 1 || o.runs < 1) {
    return bench::usage("log_terminal_bench ENVFILE [--lines N] [--keys K] [--runs R]");
  }
  auto env = lumavane::test_cluster::ClusterEnv::load(o.env_file.c_str());
  if (!env.available()) {
    std::fprintf(stderr, "log_terminal_bench: no cluster: %s\n", env.unavailable_reason().c_str());
    return 2;
  }
  Bench bench(std::move(o), env);
  return bench.run();
}
