// Time from starting the desktop program to its window being shown, on the
// X display of the environment (run it under xvfb-run).
//   desktop_startup_bench <lumavane> <engine> [runs]

#include "desktop_probe.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every run starts a new process but shares one home directory, so later runs find whatever
// earlier ones wrote there. The exit code is 2 for missing arguments and 1 when a window fails to
// appear.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: desktop_startup_bench <lumavane> <engine> [runs]\n");
    return 2;
  }
  const int runs = argc > 3 ? std::stoi(argv[3]) : 5;
  const auto home = std::filesystem::temp_directory_path() / ("lumavane-startup-" + std::to_string(::getpid()));
  std::vector<double> samples;
  for (int i = 0; i < runs; ++i) {
    // Taken before the launch, so creating the process counts towards the figure.
    const auto began = Clock::now();
    const pid_t pid = lumavane::testing::start_program(argv[1], {{"LUMAVANE_ENGINE_BIN", argv[2]},
                                                                 {"HOME", home.string()},
                                                                 {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
                                                                 {"XDG_DATA_HOME", (home / "data").string()},
                                                                 {"XDG_CACHE_HOME", (home / "cache").string()}});
    const auto window = lumavane::testing::wait_for_window("Lumavane", 15s);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
    // Stopped before the window check, so a failed run also ends its program, and before the next
    // run, whose wait looks for the same window title.
    lumavane::testing::stop_program(pid, 10s);
    if (!window) {
      std::fprintf(stderr, "run %d: no window\n", i + 1);
      return 1;
    }
    samples.push_back(ms);
    std::printf("run %d: window shown after %.1f ms\n", i + 1, ms);
  }
  std::filesystem::remove_all(home);
  std::sort(samples.begin(), samples.end());
  // The sorted middle is the median: index 2 of 5 samples, and for 4 samples also index 2, the
  // upper of the middle two. The target is only printed and does not affect the exit code.
  std::printf("start to window shown: median %.1f ms, min %.1f ms, max %.1f ms (target < 1000 ms)\n",
              samples[samples.size() / 2], samples.front(), samples.back());
  return 0;
}
