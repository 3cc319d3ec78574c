// The logs dialog and the terminal in the real desktop window under X
// (xvfb-run), against the real engine and a KWOK pod of the local cluster:
// the window is driven with XTest clicks and keys and measured from
// outside, from the screen and /proc (a program that prints its figures,
// not a test). See README.md.
//
//   LUMAVANE_DESKTOP_BIN=build/shell/lumavane LUMAVANE_ENGINE_BIN=... LUMAVANE_LOG_POINTS='...'
//     xvfb-run -a -s '-screen 0 1280x800x24' build/bench/log-dialog/log_dialog_desktop_bench ENVFILE
//     [--rate 20000] [--seconds 60] [--keys 30]
#include "bench_cluster.hpp"
#include "bench_common.hpp"
#include "desktop_probe.hpp"
#include "followed_log_writer.hpp"
#include "line_tones.hpp"
#include "support/cluster_env.hpp"
#include "terminal_echo.hpp"
#include "window_watch.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <thread>

namespace bench = lumavane::bench;
namespace fs = std::filesystem;
using bench::Clock;
using bench::Region;
using namespace std::chrono_literals;

namespace {

constexpr int kPhaseMs = 250;
constexpr int kRowPx = 22;
constexpr int kTail = 5000;

// "name=x,y,w,h;..." as the chromium half prints it with --points.
std::map<std::string, Region> parse_points(const std::string& text) {
  std::map<std::string, Region> points;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ';');) {
    const auto eq = item.find('=');
    Region r;
    if (eq != std::string::npos &&
        std::sscanf(item.c_str() + eq + 1, "%d,%d,%d,%d", &r.x, &r.y, &r.width, &r.height) == 4)
      points[item.substr(0, eq)] = r;
  }
  return points;
}

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p / 100 * static_cast<double>(v.size())))];
}

std::string figures(const std::vector<double>& v) {
  char out[160];
  std::snprintf(out, sizeof out, "median %.1f ms, p95 %.1f ms, p99 %.1f ms, max %.1f ms", percentile(v, 50),
                percentile(v, 95), percentile(v, 99), v.empty() ? -1 : *std::max_element(v.begin(), v.end()));
  return out;
}

int kubectl(const std::string& kubeconfig, const std::string& args) {
  return std::system(("kubectl --kubeconfig " + bench::quoted(kubeconfig) + " " + args + " >/dev/null").c_str());
}

// The pod bench-1 in `ns`, whose container "app" serves `log_file` and follows it.
bool make_pod(const std::string& kubeconfig, const std::string& ns, const std::string& node,
              const std::string& log_file, const std::string& scratch) {
  const std::string manifest = scratch + "/pod.json";
  std::ofstream(manifest)
      << R"({"apiVersion":"v1","kind":"List","items":[)"
      << R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"bench-1","namespace":")" << ns
      << R"("},"spec":{"nodeName":")" << node << R"(","tolerations":[{"operator":"Exists"}],)"
      << R"("containers":[{"name":"app","image":"registry.example/app:1"}]}},)"
      << R"({"apiVersion":"kwok.x-k8s.io/v1alpha1","kind":"Logs","metadata":{"name":"bench-1","namespace":")" << ns
      << R"("},"spec":{"logs":[{"containers":["app"],"logsFile":")" << log_file << R"(","previousLogsFile":")"
      << log_file << R"(","follow":true}]}}]})";
  return kubectl(kubeconfig, "create namespace " + bench::quoted(ns)) == 0 &&
         kubectl(kubeconfig, "apply -f " + bench::quoted(manifest)) == 0 &&
         kubectl(kubeconfig, "-n " + bench::quoted(ns) + " wait --for=condition=Ready pod/bench-1 --timeout=60s") == 0;
}

struct Memory {
  double second;
  long program_kb, web_kb, engine_kb;
};

struct FollowRun {
  std::vector<double> phase_delay_ms;  // written to shown, a phase each
  std::vector<double> frame_gaps_ms;   // between changes of the newest rows
  std::vector<double> pulse_gaps_ms;   // between changes of the pulsing Follow icon
  std::vector<double> grab_ms;         // the screen's sampling interval
  double drain_ms = -1;                // the writer's last phase, written to shown
  long lines = 0;
  long phases_seen = 0;
  std::vector<Memory> memory;
};

// Follows the log while the writer runs: the newest row's tone phase by
// phase, every change of the newest rows, and each second the resident memory.
FollowRun follow(bench::Screen& screen, const Region& view, const Region& icon, const std::string& log_file, int rate,
                 int seconds, pid_t program, const std::string& shots) {
  FollowRun run;
  // The newest row sits at the view's bottom while following, under the two
  // before it; the scroll bar is left out.
  const Region rows{view.x, view.y + view.height - 3 * kRowPx, view.width - 16, 3 * kRowPx};
  const pid_t web = bench::child_named(program, "WebKitWebProces");
  const pid_t engine = bench::child_named(program, "lumavane-engine");
  std::vector<Clock::time_point> shown;  // when phase k was first seen
  bench::PhaseTracker tracker;
  auto writer = std::async(std::launch::async, bench::write_followed_log, log_file, rate, seconds, kPhaseMs);
  const auto began = Clock::now();
  auto next_memory = began;
  std::vector<std::uint32_t> last_rows, last_icon;
  Clock::time_point last_change{}, last_pulse{};
  bool done = false;
  long final_phase = -1;
  bench::WrittenLog written;
  while (true) {
    const auto before = Clock::now();
    const bench::Grab g = screen.grab(rows);
    run.grab_ms.push_back(ms_between(before, Clock::now()));
    if (g.pixels != last_rows) {
      if (last_change != Clock::time_point{}) run.frame_gaps_ms.push_back(ms_between(last_change, g.at));
      last_change = g.at;
      last_rows = g.pixels;
      bench::Grab row = g;
      row.height = kRowPx;
      row.pixels.erase(row.pixels.begin(),
                       row.pixels.begin() + static_cast<std::ptrdiff_t>(bench::Grab::index(0, 2 * kRowPx, g.width)));
      if (const auto tone = bench::row_tone(row); tone && tracker.see(*tone)) {
        while (static_cast<long>(shown.size()) <= tracker.phase()) shown.push_back(g.at);
      }
    }
    if (const bench::Grab i = screen.grab(icon); !done && i.pixels != last_icon) {
      if (last_pulse != Clock::time_point{}) run.pulse_gaps_ms.push_back(ms_between(last_pulse, i.at));
      last_pulse = i.at;
      last_icon = i.pixels;
    }
    if (g.at >= next_memory) {
      run.memory.push_back({ms_between(began, g.at) / 1000, bench::status_kb(program, "VmRSS:"),
                            bench::status_kb(web, "VmRSS:"), bench::status_kb(engine, "VmRSS:")});
      const long second = std::lround(run.memory.back().second);
      if (second % 10 == 0)
        bench::save_png(screen.grab(Region{0, 0, 1280, 800}), shots + "/log-" + std::to_string(second) + "s.png");
      next_memory += 1s;
    }
    if (!done && writer.wait_for(0s) == std::future_status::ready) {
      done = true;
      written = writer.get();
      final_phase = static_cast<long>(written.phase_at.size()) - 1;
    }
    if (done && (tracker.phase() >= final_phase || Clock::now() - written.stopped > 60s)) break;
    std::this_thread::sleep_for(1ms);
  }
  run.lines = written.lines;
  run.phases_seen = tracker.phase() + 1;
  for (long k = 0; k < std::min<long>(final_phase, static_cast<long>(shown.size())); ++k)
    run.phase_delay_ms.push_back(
        ms_between(written.phase_at[static_cast<std::size_t>(k)], shown[static_cast<std::size_t>(k)]));
  if (tracker.phase() >= final_phase && final_phase >= 0)
    run.drain_ms = ms_between(written.phase_at[static_cast<std::size_t>(final_phase)],
                              shown[static_cast<std::size_t>(final_phase)]);
  return run;
}

// The gaps between changes of `r` over `length`.
std::vector<double> change_gaps(const bench::Screen& screen, const Region& r, Clock::duration length) {
  std::vector<double> gaps;
  std::vector<std::uint32_t> last;
  Clock::time_point changed{};
  for (const auto until = Clock::now() + length; Clock::now() < until;) {
    const bench::Grab g = screen.grab(r);
    if (g.pixels != last) {
      if (changed != Clock::time_point{}) gaps.push_back(ms_between(changed, g.at));
      changed = g.at;
      last = g.pixels;
    }
    std::this_thread::sleep_for(1ms);
  }
  return gaps;
}

void click(bench::Screen& screen, const std::map<std::string, Region>& points, const std::string& name) {
  const Region& r = points.at(name);
  screen.click(r.x + r.width / 2, r.y + r.height / 2);
}

// Until the window has stood still for `quiet` (at most 30 s).
void settle(const bench::Screen& screen, Clock::duration quiet = 1500ms) {
  bench::watch(screen, Region{0, 0, 1280, 800}, quiet, 30s);
}

}  // namespace

int main(int argc, char** argv) {
  bench::set_program_name("log_dialog_desktop_bench");
  std::string env_file;
  int rate = 20000, seconds = 60, keys = 30;
  bench::parse_args(argc, argv, env_file, {{"--rate", &rate}, {"--seconds", &seconds}, {"--keys", &keys}});
  const std::string program = bench::env_or_empty("LUMAVANE_DESKTOP_BIN"),
                    engine = bench::env_or_empty("LUMAVANE_ENGINE_BIN");
  const auto points = parse_points(bench::env_or_empty("LUMAVANE_LOG_POINTS"));
  static const char* needed[] = {"pods",     "search", "actions", "viewLogs",  "tail",
                                 "tail5000", "follow", "logView", "execShell", "terminal"};
  const bool all_points =
      std::all_of(std::begin(needed), std::end(needed), [&](const char* n) { return points.contains(n); });
  if (env_file.empty() || program.empty() || engine.empty() || !all_points || rate < 100 || seconds < 1) {
    return bench::usage(
        std::string("log_dialog_desktop_bench ENVFILE [--rate N] [--seconds S] [--keys K]\n"
                    "  LUMAVANE_DESKTOP_BIN, LUMAVANE_ENGINE_BIN: the binaries; LUMAVANE_LOG_POINTS: as "
                    "log_dialog_bench.ts --points prints them") +
        bench::kEnvFileNote);
  }
  auto env = lumavane::test_cluster::ClusterEnv::load(env_file.c_str());
  if (!bench::cluster_usable(env)) return 2;
  const std::string kubeconfig = env.kubeconfig_admin();
  const std::string ns = "bench-logs-desktop-" + std::to_string(::getpid());
  const std::string scratch = fs::temp_directory_path() / ("lumavane-log-desktop-" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  fs::permissions(scratch, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  const std::string log_file = scratch + "/bench.log";
  std::ofstream(log_file) << bench::cri_line(0, "bench 0 ready");
  if (!make_pod(kubeconfig, ns, env.value("LUMAVANE_CLUSTER_NODE_0"), log_file, scratch))
    return bench::fail("the pod bench-1 did not start");

  const std::string home = bench::make_home(kubeconfig, "log-desktop-home");
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("KUBECONFIG");
  int code = 0;
  const pid_t pid = bench::start_desktop(program, engine);
  bench::Screen screen;
  if (pid < 0 || !screen) {
    code = bench::fail(pid < 0 ? "no window" : "no X display with the XTest extension");
  } else {
    // The splash and the overview, then the Pods view filtered to the pod.
    settle(screen, 3s);
    click(screen, points, "pods");
    settle(screen);
    click(screen, points, "search");
    screen.type("bench-1");
    settle(screen);
    click(screen, points, "actions");
    settle(screen, 500ms);
    click(screen, points, "viewLogs");
    settle(screen);
    click(screen, points, "tail");
    settle(screen, 500ms);
    click(screen, points, "tail5000");
    settle(screen);
    click(screen, points, "follow");
    // Out of the log, so no row shows the pointer's hover.
    screen.move(1270, 795);
    settle(screen, 3s);
    bench::save_png(screen.grab(Region{0, 0, 1280, 800}), scratch + "/before-follow.png");
    // The window's own pace: the Follow icon pulses (a CSS animation), so
    // its changes are the frames the window draws, first with no lines arriving.
    const Region& f = points.at("follow");
    const Region icon{f.x, f.y, 28, f.height};
    const auto idle = change_gaps(screen, icon, 3s);
    std::printf("frame gaps of the pulsing Follow icon, no lines arriving (%zu frames): %s\n", idle.size(),
                figures(idle).c_str());

    const FollowRun run = follow(screen, points.at("logView"), icon, log_file, rate, seconds, pid, scratch);
    bench::save_png(screen.grab(Region{0, 0, 1280, 800}), scratch + "/after-follow.png");
    std::printf("followed log in the desktop window: %d lines/s for %d s, tail %d (trim at %d)\n", rate, seconds, kTail,
                kTail * 3 / 2);
    std::printf("lines written %ld; phases of %d ms shown %ld\n", run.lines, kPhaseMs, run.phases_seen);
    std::vector<double> backlog;
    for (const double d : run.phase_delay_ms) backlog.push_back(d * rate / 1000);
    std::printf("written to shown, a phase each: %s\n", figures(run.phase_delay_ms).c_str());
    std::printf("  as lines behind (x %d lines/s): median %.0f, max %.0f\n", rate, percentile(backlog, 50),
                backlog.empty() ? -1 : *std::max_element(backlog.begin(), backlog.end()));
    std::printf("last phase shown %.0f ms after it was written (the writer's end)\n", run.drain_ms);
    const auto& gaps = run.frame_gaps_ms;
    std::printf("frame gaps of the newest rows (%zu frames): %s; over 20 ms: %ld, over 50 ms: %ld\n", gaps.size(),
                figures(gaps).c_str(), std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 20; }),
                std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 50; }));
    std::printf("frame gaps of the pulsing Follow icon while lines arrive (%zu frames): %s\n", run.pulse_gaps_ms.size(),
                figures(run.pulse_gaps_ms).c_str());
    std::printf("screen sampling interval: %s\n", figures(run.grab_ms).c_str());
    std::printf("second  program(MiB)  web process(MiB)  engine(MiB)\n");
    for (std::size_t i = 0; i < run.memory.size(); ++i) {
      const auto& m = run.memory[i];
      if (i % 5 == 0 || i + 1 == run.memory.size())
        std::printf("%6.0f  %12.1f  %16.1f  %11.1f\n", m.second, static_cast<double>(m.program_kb) / 1024,
                    static_cast<double>(m.web_kb) / 1024, static_cast<double>(m.engine_kb) / 1024);
    }
    std::printf("screenshots of the dialog every 10 s (its line count): %s/log-*.png\n", scratch.c_str());

    screen.key("Escape");
    settle(screen);
    click(screen, points, "actions");
    settle(screen, 500ms);
    click(screen, points, "execShell");
    bench::watch(screen, Region{0, 0, 1280, 800}, 5s, 6s, 5s);
    const Region& term = points.at("terminal");
    screen.click(term.x + term.width / 2, term.y + term.height / 2);
    screen.type("cat > /dev/null\n");
    std::this_thread::sleep_for(1s);
    const auto echo = bench::keystroke_echo(screen, term, keys);
    bench::save_png(screen.grab(Region{0, 0, 1280, 800}), scratch + "/terminal.png");
    std::printf("keystroke echo in the desktop window's terminal (%zu of %d keys): %s\n", echo.size(), keys,
                figures(echo).c_str());
    lumavane::testing::stop_program(pid, 10s);
  }
  kubectl(kubeconfig, "delete namespace " + bench::quoted(ns) + " --wait=false");
  std::error_code ec;
  fs::remove_all(home, ec);
  std::printf("screenshots kept in %s\n", scratch.c_str());
  return code;
}
