// The desktop program's window as its benchmarks drive and watch it under X
// (xvfb-run): the program started with a home of its own, clicks and keys
// through the XTest extension, grabs of screen regions, and waiting for a
// region to stand still.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumavane::bench {

using Clock = std::chrono::steady_clock;

// A rectangle of the root window; the window sits at its origin (Xvfb has no
// window manager), so page coordinates are screen coordinates.
struct Region {
  int x = 0, y = 0, width = 0, height = 0;
};

// One grab of a region: 0xRRGGBB pixels row by row.
struct Grab {
  Clock::time_point at;
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at_xy(int x, int y) const { return pixels[index(x, y, width)]; }
  static std::size_t index(int x, int y, int width) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
  }
};

// What a region shows at one moment, every `step`th pixel of every `step`th
// line as grey levels: cheap to compare for "has it changed".
struct Frame {
  Clock::time_point at;
  std::vector<unsigned char> samples;
};

class Screen {
 public:
  Screen();
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // False when $DISPLAY cannot be opened or lacks the XTest extension.
  explicit operator bool() const { return x_ != nullptr; }

  Grab grab(const Region& r) const;
  Frame frame(const Region& r, int step = 8) const;

  void move(int x, int y);
  void click(int x, int y);
  // One key by its keysym name ("Return", "Escape", "a"), pressed and released.
  void key(const char* keysym);
  // Printable ASCII, one key each (with Shift where the keymap needs it).
  void type(std::string_view text);

 private:
  // The X connection, kept out of this header so that Xlib's macros stay out of its users.
  struct Connection;
  void key_code(unsigned code, bool shift);
  std::unique_ptr<Connection> x_;
};

// Writes `g` as a PNG at `path` (through ImageMagick's convert); false when that fails.
bool save_png(const Grab& g, const std::string& path);

// The share of samples that differ clearly between two frames.
double difference(const Frame& a, const Frame& b);

// Frames of `r` until it has not changed for `quiet`, at least `least` and
// at most `limit` long.
std::vector<Frame> watch(const Screen& screen, const Region& r, Clock::duration quiet, Clock::duration limit,
                         Clock::duration least = {});

// Starts the desktop program on the engine with its data under $HOME; waits
// for its window (-1 when none comes within 20 s, the program stopped).
pid_t start_desktop(const std::string& program, const std::string& engine);

}  // namespace lumavane::bench
