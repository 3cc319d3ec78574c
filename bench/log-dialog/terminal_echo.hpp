// Keystroke echo in the desktop window's terminal, seen on the screen: from
// the key sent to the X server to the first frame of the terminal that
// differs from what it showed before the key. The cursor blinks, so "what it
// showed" is every picture of the terminal over a blink period before the key.
#pragma once

#include "window_watch.hpp"

#include <vector>

namespace lumavane::bench {

// Sends `keys` single letters into a focused terminal that echoes them
// (Return after every 20th); the echo times in ms, keys without an echo
// within 5 s left out.
std::vector<double> keystroke_echo(Screen& screen, const Region& terminal, int keys);

}  // namespace lumavane::bench
