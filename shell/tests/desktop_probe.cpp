#include "desktop_probe.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace lumavane::testing {

pid_t start_program(const std::string& program, const std::map<std::string, std::string>& env) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : env) merged[k] = v;
  std::vector<std::string> entries;
  for (const auto& [k, v] : merged) entries.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  return pid;
}

namespace {

// A window can go away between the tree query and the look at it (a
// tooltip, a menu, the program starting): on the display being walked that
// is no error, just not the window. Other displays keep their handler.
std::atomic<Display*> walked{nullptr};
XErrorHandler earlier_handler = nullptr;

int skip_vanished_windows(Display* display, XErrorEvent* error) {
  if (display == walked.load() && error->error_code == BadWindow) return 0;
  return earlier_handler ? earlier_handler(display, error) : 0;
}

std::optional<WindowInfo> find_window(Display* display, Window window, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name) {
    const bool match = title == name;
    XFree(name);
    XWindowAttributes attributes;
    if (match && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
      return WindowInfo{attributes.width, attributes.height, window};
  }
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  std::optional<WindowInfo> found;
  if (XQueryTree(display, window, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) found = find_window(display, children[i], title);
    if (children) XFree(children);
  }
  return found;
}

bool has_popup(Display* display) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  bool found = false;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes;
      found = XGetWindowAttributes(display, children[i], &attributes) && attributes.override_redirect &&
              attributes.map_state == IsViewable;
    }
    if (children) XFree(children);
  }
  return found;
}

// Asks `look` on a connection of its own until it finds something or `limit` passes.
template <class Look>
auto poll_display(std::chrono::milliseconds limit, Look look) -> decltype(look(nullptr)) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return {};
  walked = display;
  earlier_handler = XSetErrorHandler(skip_vanished_windows);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  decltype(look(nullptr)) found{};
  while (!found && std::chrono::steady_clock::now() < deadline) {
    found = look(display);
    if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  XSync(display, False);
  XSetErrorHandler(earlier_handler);
  walked = nullptr;
  XCloseDisplay(display);
  return found;
}

}  // namespace

std::optional<WindowInfo> wait_for_window(const std::string& title, std::chrono::milliseconds limit) {
  return poll_display(limit, [&](Display* display) { return find_window(display, DefaultRootWindow(display), title); });
}

bool wait_for_popup(std::chrono::milliseconds limit) { return poll_display(limit, has_popup); }

int stop_program(pid_t pid, std::chrono::milliseconds limit) {
  ::kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

}  // namespace lumavane::testing
