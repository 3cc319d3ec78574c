#include "line_tones.hpp"

#include <cstdlib>

namespace lumavane::bench {

namespace {

int red(std::uint32_t p) { return static_cast<int>(p >> 16 & 0xFF); }
int green(std::uint32_t p) { return static_cast<int>(p >> 8 & 0xFF); }
int blue(std::uint32_t p) { return static_cast<int>(p & 0xFF); }

// Rose (rose-400 on dark, rose-600 on light): red far above green, blue at
// least near green. Amber: red and green far above blue.
bool is_rose(std::uint32_t p) { return red(p) > 150 && red(p) - green(p) > 70 && blue(p) + 30 > green(p); }
bool is_amber(std::uint32_t p) { return red(p) > 150 && green(p) - blue(p) > 60 && red(p) > green(p); }

}  // namespace

const char* tone_word(Tone t) {
  switch (t) {
    case Tone::error:
      return "error";
    case Tone::warning:
      return "warn";
    case Tone::plain:
      return "ok";
  }
  return "ok";
}

std::optional<Tone> row_tone(const Grab& row) {
  if (row.pixels.empty()) return std::nullopt;
  // The background is what the row's far right shows: log lines end well before it.
  const std::uint32_t background = row.at_xy(row.width - 1, row.height - 1);
  int ink = 0, rose = 0, amber = 0;
  for (const std::uint32_t p : row.pixels) {
    if (std::abs(red(p) - red(background)) + std::abs(green(p) - green(background)) +
            std::abs(blue(p) - blue(background)) <
        60)
      continue;
    ++ink;
    if (is_rose(p)) ++rose;
    if (is_amber(p)) ++amber;
  }
  if (ink < 20) return std::nullopt;
  // A coloured line has most of its ink in the colour; the line number stays grey.
  if (rose * 3 > ink) return Tone::error;
  if (amber * 3 > ink) return Tone::warning;
  return Tone::plain;
}

bool PhaseTracker::see(Tone tone) {
  const long t = static_cast<long>(tone);
  const long step = ((t - (phase_ % 3 + 3) % 3) + 3) % 3;
  phase_ += step;
  return step != 0;
}

}  // namespace lumavane::bench
