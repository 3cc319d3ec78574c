#include "desktop_run.hpp"

#include "bench_common.hpp"
#include "desktop_probe.hpp"
#include "window_watch.hpp"

#include <cstdio>
#include <cstdlib>

namespace lumavane::bench {

namespace {

using namespace std::chrono_literals;

// Where the list's rows are in the 1280 x 800 window: the top bar and the
// status bar show a live latency, so the watch leaves them out.
constexpr Region rows_region{232, 185, 1040, 540};

}  // namespace

DesktopRun desktop_pods_view(const std::string& program, const std::string& engine, double watch_ms) {
  DesktopRun run;
  const char* entry = std::getenv("LUMAVANE_PODS_ENTRY");
  int x = 0, y = 0;
  if (!entry || std::sscanf(entry, "%d,%d", &x, &y) != 2) {
    run.why = "LUMAVANE_PODS_ENTRY (x,y of the sidebar's Pods entry) is not set";
    return run;
  }
  const pid_t pid = start_desktop(program, engine);
  if (pid < 0) {
    run.why = "no window";
    return run;
  }
  Screen screen;
  if (!screen) {
    testing::stop_program(pid, 10s);
    run.why = "no X display with the XTest extension";
    return run;
  }
  // The splash and the overview first.
  watch(screen, rows_region, 2s, 30s);
  const auto clicked = Clock::now();
  screen.click(x, y);
  // The rows are painted from the first frame that looks like the settled
  // view: a late restyle of some text (a few per cent of the samples) is
  // not a first paint.
  const auto least = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(watch_ms));
  const auto frames = watch(screen, rows_region, 5s, 300s, least);
  for (const auto& frame : frames) {
    if (difference(frame, frames.back()) < 0.03) {
      run.first_rows_ms = std::chrono::duration<double, std::milli>(frame.at - clicked).count();
      break;
    }
  }
  run.peak_rss_kb = status_kb(pid, "VmHWM:");
  run.web_peak_rss_kb = status_kb(child_named(pid, "WebKitWebProces"), "VmHWM:");
  run.engine_peak_rss_kb = status_kb(child_named(pid, "lumavane-engine"), "VmHWM:");
  testing::stop_program(pid, 10s);
  return run;
}

}  // namespace lumavane::bench
