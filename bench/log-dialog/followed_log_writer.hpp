// The growing container log the followed-log benchmark reads: CRI lines
// appended to the file KWOK serves, at a steady rate, in tone phases (see
// line_tones.hpp).
#pragma once

#include "window_watch.hpp"

#include <string>
#include <vector>

namespace lumavane::bench {

struct WrittenLog {
  long lines = 0;
  // When the first line of phase k was in the file.
  std::vector<Clock::time_point> phase_at;
  Clock::time_point stopped;
};

// One CRI log line as KWOK serves it, stamped with second `second`.
std::string cri_line(long second, const std::string& text);

// Appends "bench N <tone word> <pad>" lines to `path`, `rate` a second for
// `seconds`, in 10 ms steps, a new tone every `phase_ms`; then one more
// phase's first step, so the end of the run is a phase of its own.
WrittenLog write_followed_log(const std::string& path, int rate, int seconds, int phase_ms);

}  // namespace lumavane::bench
