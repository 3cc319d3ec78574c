#pragma once
// Starting the desktop program and watching the X display for its window,
// for the window test, the webview test and the start-up benchmark.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace lumavane::testing {

struct WindowInfo {
  int width = 0, height = 0;
  unsigned long id = 0;  // the X window
};

// Starts `program` with `env` added to this process's environment.
pid_t start_program(const std::string& program, const std::map<std::string, std::string>& env);

// Waits for a viewable window titled `title` on $DISPLAY.
std::optional<WindowInfo> wait_for_window(const std::string& title, std::chrono::milliseconds limit);

// Waits for a viewable popup (an override-redirect window: a menu) on $DISPLAY.
bool wait_for_popup(std::chrono::milliseconds limit);

// Sends SIGTERM and waits at most `limit`; the exit status, or -1 (then SIGKILL).
int stop_program(pid_t pid, std::chrono::milliseconds limit);

// Asks `done` every 200 ms until it holds or `limit` has passed.
template <class Check>
bool eventually(Check done, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return done();
}

}  // namespace lumavane::testing
