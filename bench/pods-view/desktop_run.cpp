#include "desktop_run.hpp"

#include "bench_common.hpp"
#include "bridge_call.hpp"
#include "desktop_probe.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>
#include <thread>
#include <vector>

namespace lumavane::bench {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What the rows' region shows at one moment: every 8th pixel of every 8th
// line, as grey levels.
struct Frame {
  Clock::time_point at;
  std::vector<unsigned char> samples;
};

// Where the list's rows are in the 1280 x 800 window: the top bar and the
// status bar show a live latency, so the watch leaves them out.
struct Region {
  int x, y, width, height;
};
constexpr Region rows_region{232, 185, 1040, 540};
constexpr int sample_step = 8;

std::vector<unsigned char> sample(Display* display, const Region& r) {
  std::vector<unsigned char> out;
  XImage* image = XGetImage(display, DefaultRootWindow(display), r.x, r.y, static_cast<unsigned>(r.width),
                            static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
  if (!image) return out;
  for (int y = 0; y < r.height; y += sample_step) {
    for (int x = 0; x < r.width; x += sample_step) {
      const unsigned long pixel = XGetPixel(image, x, y);
      out.push_back(static_cast<unsigned char>(((pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF)) / 3));
    }
  }
  XDestroyImage(image);
  return out;
}

// The share of samples that differ clearly between two frames.
double difference(const Frame& a, const Frame& b) {
  if (a.samples.size() != b.samples.size() || a.samples.empty()) return 1;
  std::size_t differ = 0;
  for (std::size_t i = 0; i < a.samples.size(); ++i)
    if (std::abs(int(a.samples[i]) - int(b.samples[i])) > 24) ++differ;
  return static_cast<double>(differ) / static_cast<double>(a.samples.size());
}

// Frames until the rows' region has not changed for `quiet`, at least
// `least` and at most `limit` long.
std::vector<Frame> watch(Display* display, Clock::duration quiet, Clock::duration limit, Clock::duration least = {}) {
  std::vector<Frame> frames;
  const auto began = Clock::now();
  const auto deadline = began + limit;
  Clock::time_point changed = Clock::now();
  while (Clock::now() < deadline) {
    Frame frame{Clock::now(), sample(display, rows_region)};
    if (frames.empty() || frames.back().samples != frame.samples) changed = frame.at;
    frames.push_back(std::move(frame));
    if (frames.back().at - changed >= quiet && frames.back().at - began >= least) break;
    std::this_thread::sleep_for(5ms);
  }
  return frames;
}

std::string command_of(int pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace

DesktopRun desktop_pods_view(const std::string& program, const std::string& engine, double watch_ms) {
  DesktopRun run;
  const char* entry = std::getenv("LUMAVANE_PODS_ENTRY");
  int x = 0, y = 0;
  if (!entry || std::sscanf(entry, "%d,%d", &x, &y) != 2) {
    run.why = "LUMAVANE_PODS_ENTRY (x,y of the sidebar's Pods entry) is not set";
    return run;
  }
  const std::string home = std::getenv("HOME");
  const pid_t pid = testing::start_program(program, {{"LUMAVANE_ENGINE_BIN", engine},
                                                     {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
                                                     {"XDG_DATA_HOME", home + "/data"},
                                                     {"XDG_CACHE_HOME", home + "/cache"}});
  const auto window = testing::wait_for_window("Lumavane", 20s);
  Display* display = window ? XOpenDisplay(nullptr) : nullptr;
  if (!display) {
    testing::stop_program(pid, 10s);
    run.why = "no window";
    return run;
  }
  // The splash and the overview first.
  watch(display, 2s, 30s);
  const std::string click = "xdotool search --name '^Lumavane$' mousemove --window %1 " + std::to_string(x) + " " +
                            std::to_string(y) + " click 1";
  const auto clicked = Clock::now();
  if (std::system(click.c_str()) != 0) {
    run.why = "xdotool failed";
  } else {
    // The rows are painted from the first frame that looks like the settled
    // view: a late restyle of some text (a few per cent of the samples) is
    // not a first paint.
    const auto least = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(watch_ms));
    const auto frames = watch(display, 5s, 300s, least);
    for (const auto& frame : frames) {
      if (difference(frame, frames.back()) < 0.03) {
        run.first_rows_ms = std::chrono::duration<double, std::milli>(frame.at - clicked).count();
        break;
      }
    }
  }
  run.peak_rss_kb = status_kb(pid, "VmHWM:");
  for (const int child : children_of(pid)) {
    const std::string name = command_of(child);
    if (name.find("WebKitWebProces") != std::string::npos) run.web_peak_rss_kb = status_kb(child, "VmHWM:");
    if (name.find("lumavane-engine") != std::string::npos) run.engine_peak_rss_kb = status_kb(child, "VmHWM:");
  }
  XCloseDisplay(display);
  testing::stop_program(pid, 10s);
  return run;
}

}  // namespace lumavane::bench
