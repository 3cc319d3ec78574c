// The desktop program left on a list screen while the engine's notifications
// pour in, under X (xvfb-run): a start on a cluster with many pods, a long
// stretch of pod changes at a busy cluster's pace, a burst of as many changes
// as there are pods followed by a quiet minute, and the engine killed under
// the window. Prints whether the program lived through each stretch, the
// notifications it handed to the page, its memory and CPU, and whether a
// click still redraws the screen at the end. A program that prints its
// figures, not a test.
//
//   LUMAVANE_DESKTOP_BIN=build/shell/lumavane LUMAVANE_ENGINE_BIN=...
//     xvfb-run -a -s '-screen 0 1280x800x24' build/bench/desktop/notification_stress_bench ENVFILE
//     [--pods 10000] [--rate 100] [--minutes 30] [--keep]
#include "bench_cluster.hpp"
#include "bench_common.hpp"
#include "bench_echo.hpp"
#include "desktop_probe.hpp"
#include "support/cluster_env.hpp"
#include "window_watch.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json.hpp>

namespace asio = boost::asio;
namespace bench = lumavane::bench;
namespace bj = boost::json;
namespace fs = std::filesystem;
using bench::Clock;
using bench::Region;
using lumavane::CallContext;
using lumavane::kube::ResourcePath;
using namespace std::chrono_literals;

namespace {

constexpr const char* kNamespace = "lumavane-bench-desktop-stress";
constexpr const char* kForwarded = "Forwarding engine notification to UI: pods.changed";
constexpr Region kContent{232, 90, 1040, 660};
constexpr Region kWhole{0, 0, 1280, 800};

bj::value pod(int i, const std::string& node) { return bench::app_pod(i, node, "notification stress benchmark", true); }

asio::awaitable<void> sleep_for(Clock::duration d) {
  asio::steady_timer t(co_await asio::this_coro::executor, d);
  co_await t.async_wait(asio::use_awaitable);
}

// How many pod notifications the program's log says it handed to the page.
class ForwardCount {
 public:
  explicit ForwardCount(std::string path) : path_(std::move(path)) {}
  long now() {
    std::ifstream in(path_, std::ios::binary);
    in.seekg(offset_);
    for (std::string line; std::getline(in, line);) {
      if (in.eof()) break;  // a line still being written: read it next time
      offset_ += static_cast<std::streamoff>(line.size()) + 1;
      if (line.find(kForwarded) != std::string::npos) ++count_;
    }
    return count_;
  }

 private:
  std::string path_;
  std::streamoff offset_ = 0;
  long count_ = 0;
};

struct Stretch {
  std::string name;
  double seconds = 0;
  long changes = 0, failed = 0;  // pod changes sent (busy stretch)
  long forwarded = 0;            // pods.changed handed to the page
  double sent_s = -1;            // until a burst's changes were all answered
  double burst_s = -1;           // until a burst was handed to the page
  long rss_start_kb = 0, rss_peak_kb = 0, rss_end_kb = 0;
  double program_cpu = -1;  // per cent of one core
  bool alive = false;
};

bool alive(pid_t pid, int& status) {
  if (::waitpid(pid, &status, WNOHANG) == pid) return false;
  return ::kill(pid, 0) == 0;
}

std::string describe(int status) {
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status)) return "exited with " + std::to_string(WEXITSTATUS(status));
  return "status " + std::to_string(status);
}

class Bench {
 public:
  Bench(const lumavane::test_cluster::ClusterEnv& env, int pods, int rate, int minutes, bool keep, std::string program,
        std::string engine, std::string home)
      : env_(env),
        pods_(pods),
        rate_(rate),
        minutes_(minutes),
        keep_(keep),
        program_(std::move(program)),
        engine_(std::move(engine)),
        home_(std::move(home)),
        log_path_(home_ + "/shots/program.log"),
        forwarded_(log_path_) {}

  asio::awaitable<int> run() {
    auto ex = co_await asio::this_coro::executor;
    auto config = bench::admin_transport(env_);
    config.qps = 0;
    config.request_timeout = 120s;
    auto made = lumavane::kube::Client::create(ex, config);
    if (!made) co_return bench::fail("client: " + made.error().text());
    client_ = *made;
    const auto began = Clock::now();
    if (!co_await bench::ensure_pods(*client_, kNamespace, pods_, env_.nodes(), pod)) co_return 1;
    std::printf("%d pods in %s ready after %.1f s\n", pods_, kNamespace, bench::seconds_since(began));
    std::fflush(stdout);
    const int code = co_await in_window();
    if (!keep_) {
      auto limit = CallContext::with_timeout(60s);
      auto path = ResourcePath::core("namespaces").named(kNamespace);
      auto gone = co_await client_->async_delete(limit, path);
      if (!gone) std::fprintf(stderr, "cleanup: %s\n", gone.error().text().c_str());
    }
    // The client goes with the loop it runs on.
    client_.reset();
    co_return code;
  }

  // One change, until the page is handed it: the engine's pod watch is up
  // (its report of every pod at start can take a while on a big cluster).
  asio::awaitable<double> until_watched(Stretch& s) {
    const auto t0 = Clock::now();
    const long from = forwarded_.now();
    auto path = ResourcePath::core("pods").in(kNamespace).named("bench-00000");
    const std::string body = R"({"metadata":{"labels":{"stress-seq":"warm-up"}}})";
    auto limit = CallContext::with_timeout(30s);
    lumavane::kube::WriteOptions options;
    auto changed =
        co_await client_->async_patch(limit, path, lumavane::kube::PatchType::strategic_merge, body, options);
    if (!changed) co_return -1;
    const double handed = co_await burst(s, from, 1, 300s);
    co_return handed < 0 ? -1 : bench::seconds_since(t0);
  }

 private:
  // The program with its log (the supervisor at info) in a file of its own.
  pid_t start() {
    ::setenv("LUMAVANE_LOG", "lumavane_lib::supervisor=info", 1);
    const int log = ::open(log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int saved = ::dup(2);
    ::dup2(log, 2);
    const pid_t pid = bench::start_desktop(program_, engine_);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(log);
    return pid;
  }

  // Waits until the page has been handed `want` more pod notifications than
  // `from`, or `limit` passes, watching the program; the seconds it took, -1
  // when the program ended or the limit passed.
  asio::awaitable<double> burst(Stretch& s, long from, long want, Clock::duration limit) {
    const auto t0 = Clock::now();
    while (Clock::now() - t0 < limit) {
      if (!alive(pid_, status_)) co_return -1;
      sample(s);
      if (forwarded_.now() - from >= want) co_return bench::seconds_since(t0);
      co_await sleep_for(100ms);
    }
    co_return -1;
  }

  void sample(Stretch& s) {
    const long rss = bench::status_kb(pid_, "VmRSS:");
    if (rss > 0) {
      if (s.rss_start_kb == 0) s.rss_start_kb = rss;
      s.rss_peak_kb = std::max(s.rss_peak_kb, rss);
      s.rss_end_kb = rss;
    }
  }

  // Label changes of the bench's pods until `stop_` or `last`, `rate` a
  // second (0: as fast as the API server takes them).
  asio::awaitable<void> change_pods(Stretch& s, Clock::time_point start, int rate, long last) {
    while (!stop_ && next_ < last) {
      const long i = next_++;
      if (rate > 0) {
        const auto due = start + std::chrono::microseconds(1'000'000LL * (i - first_) / rate);
        if (due > Clock::now()) co_await sleep_for(due - Clock::now());
      }
      if (stop_) break;
      char name[32];
      std::snprintf(name, sizeof name, "bench-%05ld", i % pods_);
      auto path = ResourcePath::core("pods").in(kNamespace).named(name);
      const std::string body = R"({"metadata":{"labels":{"stress-seq":")" + std::to_string(i) + R"("}}})";
      auto limit = CallContext::with_timeout(30s);
      lumavane::kube::WriteOptions options;
      auto changed =
          co_await client_->async_patch(limit, path, lumavane::kube::PatchType::strategic_merge, body, options);
      ++s.changes;
      if (!changed) {
        if (++s.failed <= 3) std::fprintf(stderr, "change %s: %s\n", name, changed.error().text().c_str());
      }
    }
    --running_;
  }

  asio::awaitable<bool> busy(Stretch& s, Clock::duration length) {
    auto ex = co_await asio::this_coro::executor;
    const long from = forwarded_.now();
    const double cpu0 = bench::cpu_seconds(pid_);
    const auto start = Clock::now();
    first_ = next_;
    stop_ = false;
    for (int w = 0; w < 16; ++w) {
      ++running_;
      asio::co_spawn(ex, change_pods(s, start, rate_, LONG_MAX), asio::detached);
    }
    auto last_report = start;
    bool lived = true;
    while (Clock::now() - start < length) {
      if (!alive(pid_, status_)) {
        lived = false;
        break;
      }
      sample(s);
      if (Clock::now() - last_report >= 60s) {
        last_report = Clock::now();
        std::printf("  %4.0f s: %ld changes, %ld handed to the page, program %ld MiB\n", bench::seconds_since(start),
                    s.changes, forwarded_.now() - from, s.rss_end_kb / 1024);
        std::fflush(stdout);
      }
      co_await sleep_for(1s);
    }
    stop_ = true;
    while (running_ > 0) co_await sleep_for(10ms);
    co_await sleep_for(3s);  // what is still on its way
    s.seconds = bench::seconds_since(start);
    lived = lived && alive(pid_, status_);
    const double cpu1 = bench::cpu_seconds(pid_);
    if (cpu0 >= 0 && cpu1 >= 0) s.program_cpu = (cpu1 - cpu0) / s.seconds * 100;
    s.forwarded = forwarded_.now() - from;
    s.alive = lived;
    co_return lived;
  }

  // `count` changes at once, 64 on the wire, then a quiet minute: the
  // stretch in which the window vanished came after such a flood.
  asio::awaitable<void> flood(Stretch& s, long count) {
    auto ex = co_await asio::this_coro::executor;
    const long from = forwarded_.now();
    const double cpu0 = bench::cpu_seconds(pid_);
    const auto start = Clock::now();
    first_ = next_;
    const long last = next_ + count;
    stop_ = false;
    for (int w = 0; w < 64; ++w) {
      ++running_;
      asio::co_spawn(ex, change_pods(s, start, 0, last), asio::detached);
    }
    while (running_ > 0) {
      if (!alive(pid_, status_)) stop_ = true;
      sample(s);
      co_await sleep_for(20ms);
    }
    s.sent_s = bench::seconds_since(start);
    const double handed = co_await burst(s, from, count - s.failed, 120s);
    if (handed >= 0) s.burst_s = bench::seconds_since(start);
    const auto quiet = Clock::now();
    while (Clock::now() - quiet < 60s && alive(pid_, status_)) {
      sample(s);
      co_await sleep_for(1s);
    }
    s.seconds = bench::seconds_since(start);
    const double cpu1 = bench::cpu_seconds(pid_);
    if (cpu0 >= 0 && cpu1 >= 0) s.program_cpu = (cpu1 - cpu0) / s.seconds * 100;
    s.forwarded = forwarded_.now() - from;
    s.alive = alive(pid_, status_);
  }

  asio::awaitable<int> in_window() {
    bench::Screen screen;
    if (!screen) co_return bench::fail("no X display with the XTest extension");
    std::vector<Stretch> rows;

    // 1. The start: the first pod watch reports every pod while the window is built.
    Stretch first{"start with " + std::to_string(pods_) + " pods"};
    const auto t0 = Clock::now();
    pid_ = start();
    if (pid_ < 0) co_return bench::fail("the desktop program showed no window");
    bench::watch(screen, kContent, 3s, 120s);
    first.burst_s = co_await until_watched(first);
    sample(first);
    first.seconds = bench::seconds_since(t0);
    first.forwarded = forwarded_.now();
    first.alive = alive(pid_, status_);
    rows.push_back(first);
    bench::save_png(screen.grab(kWhole), home_ + "/shots/stress-start.png");

    // 2. A list screen, as it was when the window vanished, under a busy cluster's changes.
    if (first.alive) {
      const char* point = std::getenv("LUMAVANE_STRESS_CLICK");
      int x = 76, y = 714;
      if (point) std::sscanf(point, "%d,%d", &x, &y);
      screen.click(x, y);
      screen.move(1000, 75);
      bench::watch(screen, kContent, 3s, 60s);
      bench::save_png(screen.grab(kWhole), home_ + "/shots/stress-list.png");
      Stretch steady{"busy for " + std::to_string(minutes_) + " min"};
      co_await busy(steady, std::chrono::minutes(minutes_));
      rows.push_back(steady);
      bench::save_png(screen.grab(kWhole), home_ + "/shots/stress-busy.png");
    }

    // 3. A flood of changes, then a quiet minute.
    if (rows.back().alive) {
      Stretch flooded{"burst of " + std::to_string(pods_) + " changes"};
      co_await flood(flooded, pods_);
      rows.push_back(flooded);
      bench::save_png(screen.grab(kWhole), home_ + "/shots/stress-burst.png");
    }

    // An engine that dies is replaced while the window stays.
    if (rows.back().alive) {
      Stretch again{"engine killed and restarted"};
      const int engine = bench::child_named(pid_, "lumavane-engine");
      const auto t1 = Clock::now();
      if (engine > 0) ::kill(engine, SIGKILL);
      while (Clock::now() - t1 < 30s && alive(pid_, status_)) {
        sample(again);
        co_await sleep_for(1s);
      }
      const int successor = bench::child_named(pid_, "lumavane-engine");
      again.seconds = bench::seconds_since(t1);
      again.alive = alive(pid_, status_) && successor > 0 && successor != engine;
      rows.push_back(again);
    }

    // 4. Still answering: a click on the sidebar redraws the screen.
    bool answered = false;
    if (rows.back().alive) {
      const auto before = screen.frame(kContent);
      screen.click(56, 292);
      screen.move(1000, 75);
      auto frames = bench::watch(screen, kContent, 3s, 60s);
      answered = std::any_of(frames.begin(), frames.end(),
                             [&](const bench::Frame& f) { return bench::difference(before, f) > 0.01; });
      bench::save_png(screen.grab(kWhole), home_ + "/shots/stress-end.png");
    }
    const bool lived = rows.back().alive;
    const int stopped = lived ? lumavane::testing::stop_program(pid_, 10s) : -1;

    std::printf("\nnotification stress (log and screenshots in %s):\n", (home_ + "/shots").c_str());
    std::printf("%-30s %7s %8s %6s %8s %7s %7s %27s %6s\n", "stretch", "length", "changes", "failed", "to page", "sent",
                "handed", "program RSS start/peak/end", "CPU");
    for (const auto& r : rows) {
      char sent[16] = "-", handed[16] = "-", cpu[16] = "-";
      if (r.sent_s >= 0) std::snprintf(sent, sizeof sent, "%.1fs", r.sent_s);
      if (r.burst_s >= 0) std::snprintf(handed, sizeof handed, "%.1fs", r.burst_s);
      if (r.program_cpu >= 0) std::snprintf(cpu, sizeof cpu, "%.1f%%", r.program_cpu);
      std::printf("%-30s %6.0fs %8ld %6ld %8ld %7s %7s %15ld/%ld/%ld MiB %6s %s\n", r.name.c_str(), r.seconds,
                  r.changes, r.failed, r.forwarded, sent, handed, r.rss_start_kb / 1024, r.rss_peak_kb / 1024,
                  r.rss_end_kb / 1024, cpu, r.alive ? "alive" : "GONE");
    }
    if (!lived) std::printf("the program ended: %s\n", describe(status_).c_str());
    std::printf("a click at the end redrew the screen: %s; exit on SIGTERM: %d\n", answered ? "yes" : "no", stopped);
    const bool met = lived && answered && stopped == 0;
    std::printf("alive through every stretch and answering at the end: %s\n", met ? "met" : "MISSED");
    co_return met ? 0 : 1;
  }

  const lumavane::test_cluster::ClusterEnv& env_;
  int pods_, rate_, minutes_;
  bool keep_;
  std::string program_, engine_, home_, log_path_;
  ForwardCount forwarded_;
  std::shared_ptr<lumavane::kube::Client> client_;
  pid_t pid_ = -1;
  int status_ = 0;
  long next_ = 0, first_ = 0;
  // The change coroutines of a stretch: how many still run, and whether to end.
  int running_ = 0;
  bool stop_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  bench::set_program_name("notification_stress_bench");
  std::string env_file;
  int pods = 10000, rate = 100, minutes = 30;
  bool keep = false;
  bench::parse_args(argc, argv, env_file, {{"--pods", &pods}, {"--rate", &rate}, {"--minutes", &minutes}},
                    {{"--keep", &keep}});
  const std::string program = bench::env_or_empty("LUMAVANE_DESKTOP_BIN"),
                    engine = bench::env_or_empty("LUMAVANE_ENGINE_BIN");
  if (env_file.empty() || pods < 1 || rate < 1 || minutes < 0 || program.empty() || engine.empty()) {
    return bench::usage(std::string("notification_stress_bench ENVFILE [--pods N] [--rate R] [--minutes M] [--keep]\n"
                                    "  LUMAVANE_DESKTOP_BIN, LUMAVANE_ENGINE_BIN: the binaries (under xvfb-run)") +
                        bench::kEnvFileNote);
  }
  auto env = lumavane::test_cluster::ClusterEnv::load(env_file.c_str());
  if (!bench::cluster_usable(env)) return 2;
  const std::string home = bench::make_home(env.kubeconfig_admin(), "stress");
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("KUBECONFIG");
  fs::create_directories(home + "/shots");
  Bench b(env, pods, rate, minutes, keep, program, engine, home);
  const int code = bench::run_on_loop(b.run());
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(home, ec))
    if (entry.path().filename() != "shots") fs::remove_all(entry.path(), ec);
  return code;
}
