#pragma once
// Input for the window tests through the X server: keys and clicks sent with
// XTest (no window manager runs under xvfb-run, so the test gives the focus
// itself), and a clipboard owned by the test, as another program's would be.

#include <atomic>
#include <optional>
#include <string>
#include <thread>

namespace lumavane::testing {

class XInput {
 public:
  XInput();
  ~XInput();
  XInput(const XInput&) = delete;
  XInput& operator=(const XInput&) = delete;

  // The viewable window titled `title` (waited for a few seconds), given the keyboard focus.
  bool focus(const std::string& title);
  // A chord such as "ctrl+shift+v" or "Return": modifiers, then one key name.
  void key(const std::string& chord);
  // Types text of characters that have a key of their own or need Shift.
  void type(const std::string& text);
  // A click of `button` at (x, y) of the focused window.
  void click(int x, int y, int button);

 private:
  void* display_;  // Display*: Xlib's macros stay out of the tests' sources
  unsigned long focused_ = 0;
};

// Owns the CLIPBOARD selection with `text` until destroyed, answering every
// request for it from its own connection.
class ClipboardOwner {
 public:
  explicit ClipboardOwner(std::string text);
  ~ClipboardOwner();
  ClipboardOwner(const ClipboardOwner&) = delete;
  ClipboardOwner& operator=(const ClipboardOwner&) = delete;
  bool owning() const { return owning_; }

 private:
  void serve();

  std::string text_;
  void* display_;  // Display*: Xlib's macros stay out of the tests' sources
  unsigned long window_ = 0;
  std::atomic<bool> owning_{false};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace lumavane::testing
