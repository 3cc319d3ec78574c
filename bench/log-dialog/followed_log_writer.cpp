/*
 * Grows a log by the clock: each pass works out from the elapsed time how many lines should exist
 * by now and appends the missing ones as one chunk, so a late wake-up is caught up and doesn't
 * lower the rate.
 */
#include "followed_log_writer.hpp"

#include "line_tones.hpp"

#include <cstdio>
#include <thread>

namespace lumavane::bench {

using namespace std::chrono_literals;

// Minutes and seconds wrap within the hour: 125 gives 10:02:05, and 3600 is 10:00:00 again.
std::string cri_line(long second, const std::string& text) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "2024-05-01T10:%02ld:%02ld.000000000Z", second / 60 % 60, second % 60);
  return std::string(stamp) + " stdout F " + text + "\n";
}

WrittenLog write_followed_log(const std::string& path, int rate, int seconds, int phase_ms) {
  WrittenLog log;
  std::FILE* file = std::fopen(path.c_str(), "a");
  if (!file) return log;
  const std::string pad(60, 'x');
  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(seconds);
  const auto append = [&](long upto, long phase) {
    std::string chunk;
    for (long n = log.lines + 1; n <= upto; ++n)
      chunk += cri_line(n % 3600, "bench " + std::to_string(n) + " " + tone_word(tone_of_phase(phase)) + " " + pad);
    std::fwrite(chunk.data(), 1, chunk.size(), file);
    // Flushed before the clock is read, so a phase's time is never earlier than its first line's
    // write to the file.
    std::fflush(file);
    while (static_cast<long>(log.phase_at.size()) <= phase) log.phase_at.push_back(Clock::now());
    log.lines = upto;
  };
  for (auto now = start; now < end; now = Clock::now()) {
    const double elapsed = std::chrono::duration<double>(now - start).count();
    const long target = static_cast<long>(elapsed * rate);
    const long phase = static_cast<long>(elapsed * 1000 / phase_ms);
    // A step that starts a phase writes from it on, so the phase's first
    // line is written when the phase begins.
    if (target > log.lines) append(target, phase);
    std::this_thread::sleep_for(10ms);
  }
  log.stopped = Clock::now();
  // The size of phase_at is the first unused phase number: after phases 0 to 4 it is 5. At 2000
  // lines a second this adds 20 lines.
  append(log.lines + rate / 100, static_cast<long>(log.phase_at.size()));
  std::fclose(file);
  return log;
}

}  // namespace lumavane::bench
