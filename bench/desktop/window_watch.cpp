/*
 * Drives a window and watches its pixels over one X connection, which Screen owns and its methods
 * share. Input is faked through XTest, and the screen is read back from the root window. A grab is
 * thinned to grey samples, and those frames are collected until they stand still, so a caller can
 * click and then wait for the redraw to settle. The methods use the connection unchecked, so a
 * caller tests the Screen once after making it.
 */
#include "window_watch.hpp"

#include "bench_common.hpp"
#include "desktop_probe.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace lumavane::bench {

using namespace std::chrono_literals;

struct Screen::Connection {
  Display* display;
  ~Connection() { XCloseDisplay(display); }
};

Screen::Screen() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  // From here the pointer owns the display, so the reset below both closes it and marks the Screen
  // unusable.
  x_.reset(new Connection{display});
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) x_.reset();
}

// Defaulted here, where Connection is complete, because unique_ptr must see the whole type to
// delete it.
Screen::~Screen() = default;

// The region must lie inside the root window, or the X server answers with an error that ends the
// program under Xlib's default handler. When no image comes back, the grab has zero size and no
// pixels.
Grab Screen::grab(const Region& r) const {
  Grab g;
  g.at = Clock::now();
  XImage* image = XGetImage(x_->display, DefaultRootWindow(x_->display), r.x, r.y, static_cast<unsigned>(r.width),
                            static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
  if (!image) return g;
  g.width = r.width;
  g.height = r.height;
  g.pixels.resize(Grab::index(0, r.height, r.width));
  // A 24-bit screen comes as 32-bit pixels: read rows directly, XGetPixel
  // costs a call a pixel.
  const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
  for (int y = 0; y < r.height; ++y) {
    // Rows are found by bytes_per_line because they may be padded. The mask below clears the
    // unused top byte.
    const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line);
    for (int x = 0; x < r.width; ++x)
      g.pixels[Grab::index(x, y, r.width)] =
          (direct ? row[x] : static_cast<std::uint32_t>(XGetPixel(image, x, y))) & 0xFFFFFF;
  }
  XDestroyImage(image);
  return g;
}

// With the default step of 8, a 1040 by 660 region gives 130 by 83, or 10790 samples. Averaging
// the channels hides a change of hue alone: pure red and pure green both become 85. The step must
// be at least 1.
Frame Screen::frame(const Region& r, int step) const {
  const Grab g = grab(r);
  Frame f{g.at, {}};
  for (int y = 0; y < g.height; y += step) {
    for (int x = 0; x < g.width; x += step) {
      const std::uint32_t p = g.at_xy(x, y);
      f.samples.push_back(static_cast<unsigned char>(((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3));
    }
  }
  return f;
}

void Screen::move(int x, int y) {
  XTestFakeMotionEvent(x_->display, -1, x, y, CurrentTime);
  // Xlib buffers requests, so without the flush the motion could wait until a later call.
  XFlush(x_->display);
}

void Screen::click(int x, int y) {
  move(x, y);
  // The page sees the pointer arrive before the button, as with a hand.
  std::this_thread::sleep_for(50ms);
  XTestFakeButtonEvent(x_->display, 1, True, CurrentTime);
  XTestFakeButtonEvent(x_->display, 1, False, CurrentTime);
  XFlush(x_->display);
}

void Screen::key_code(unsigned code, bool shift) {
  const unsigned shift_code = XKeysymToKeycode(x_->display, XK_Shift_L);
  if (shift) XTestFakeKeyEvent(x_->display, shift_code, True, CurrentTime);
  XTestFakeKeyEvent(x_->display, code, True, CurrentTime);
  XTestFakeKeyEvent(x_->display, code, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(x_->display, shift_code, False, CurrentTime);
  XFlush(x_->display);
}

void Screen::key(const char* keysym) {
  const KeySym sym = XStringToKeysym(keysym);
  if (sym == NoSymbol) return;
  key_code(XKeysymToKeycode(x_->display, sym), false);
}

void Screen::type(std::string_view text) {
  for (const char c : text) {
    // Keysyms of printable ASCII equal the character codes; a newline has to be mapped to Return.
    const KeySym sym = c == '\n' ? XK_Return : static_cast<KeySym>(static_cast<unsigned char>(c));
    const KeyCode code = XKeysymToKeycode(x_->display, sym);
    // No key yields this character, so it is skipped. On a usual layout 'a' and 'A' share a
    // keycode whose first column is 'a', so only 'A' gets Shift.
    if (code == 0) continue;
    // The keysym in the second column of its keycode is the shifted one.
    key_code(code, c != '\n' && XkbKeycodeToKeysym(x_->display, code, 0, 0) != sym);
    std::this_thread::sleep_for(10ms);
  }
}

bool save_png(const Grab& g, const std::string& path) {
  // The pixels go through a temporary PPM beside the target, removed whether or not the conversion
  // worked.
  const std::string ppm = path + ".ppm";
  std::FILE* out = std::fopen(ppm.c_str(), "wb");
  if (!out) return false;
  std::fprintf(out, "P6\n%d %d\n255\n", g.width, g.height);
  for (const std::uint32_t p : g.pixels) {
    const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                  static_cast<unsigned char>(p)};
    std::fwrite(rgb, 1, 3, out);
  }
  std::fclose(out);
  const bool ok = std::system(("convert " + quoted(ppm) + " " + quoted(path)).c_str()) == 0;
  std::remove(ppm.c_str());
  return ok;
}

// Frames of different sizes, or empty ones, count as wholly different. Grey levels 100 and 124
// still match, 100 and 125 do not. Of 10790 samples, 108 must differ to pass a share of 0.01.
double difference(const Frame& a, const Frame& b) {
  if (a.samples.size() != b.samples.size() || a.samples.empty()) return 1;
  std::size_t differ = 0;
  for (std::size_t i = 0; i < a.samples.size(); ++i)
    if (std::abs(int(a.samples[i]) - int(b.samples[i])) > 24) ++differ;
  return static_cast<double>(differ) / static_cast<double>(a.samples.size());
}

std::vector<Frame> watch(const Screen& screen, const Region& r, Clock::duration quiet, Clock::duration limit,
                         Clock::duration least) {
  std::vector<Frame> frames;
  const auto began = Clock::now();
  const auto deadline = began + limit;
  Clock::time_point changed = Clock::now();
  while (Clock::now() < deadline) {
    Frame frame = screen.frame(r);
    // The comparison is exact, so one changed sample restarts the quiet span. With a quiet of 3 s
    // and a last change at 1.2 s, the first frame at 4.2 s or later ends the watch. The limit wins
    // over both other durations, and the caller is not told which one ended it.
    if (frames.empty() || frames.back().samples != frame.samples) changed = frame.at;
    frames.push_back(std::move(frame));
    if (frames.back().at - changed >= quiet && frames.back().at - began >= least) break;
    std::this_thread::sleep_for(5ms);
  }
  return frames;
}

pid_t start_desktop(const std::string& program, const std::string& engine) {
  // HOME must be set before the call, since the program's data and cache directories are placed
  // under it.
  const std::string home = std::getenv("HOME");
  const pid_t pid = testing::start_program(program, {{"LUMAVANE_ENGINE_BIN", engine},
                                                     {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
                                                     {"XDG_DATA_HOME", home + "/data"},
                                                     {"XDG_CACHE_HOME", home + "/cache"}});
  if (pid < 0) return -1;
  if (!testing::wait_for_window("Lumavane", 20s)) {
    testing::stop_program(pid, 10s);
    return -1;
  }
  return pid;
}

}  // namespace lumavane::bench
