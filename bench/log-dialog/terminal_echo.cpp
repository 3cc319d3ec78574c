#include "terminal_echo.hpp"

#include <algorithm>
#include <string>
#include <thread>

namespace lumavane::bench {

using namespace std::chrono_literals;

namespace {

// Longer than the emulator's blink period (600 ms), so both cursor states are seen.
constexpr auto blink_watch = 1300ms;
// Every second pixel: a glyph of the 13 px font cannot hide between samples.
constexpr int step = 2;

}  // namespace

std::vector<double> keystroke_echo(Screen& screen, const Region& terminal, int keys) {
  std::vector<double> times;
  for (int i = 0; i < keys; ++i) {
    std::vector<std::vector<unsigned char>> before;
    for (const auto until = Clock::now() + blink_watch; Clock::now() < until;) {
      auto f = screen.frame(terminal, step);
      if (std::find(before.begin(), before.end(), f.samples) == before.end()) before.push_back(std::move(f.samples));
      std::this_thread::sleep_for(20ms);
    }
    const std::string key(1, static_cast<char>('a' + i % 26));
    const auto sent = Clock::now();
    screen.key(key.c_str());
    for (const auto limit = sent + 5s; Clock::now() < limit;) {
      const auto f = screen.frame(terminal, step);
      if (std::find(before.begin(), before.end(), f.samples) == before.end()) {
        times.push_back(std::chrono::duration<double, std::milli>(f.at - sent).count());
        break;
      }
    }
    if (i % 20 == 19) screen.key("Return");
  }
  return times;
}

}  // namespace lumavane::bench
