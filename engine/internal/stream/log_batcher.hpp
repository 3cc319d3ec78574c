#pragma once
// Groups log lines for the live log stream: a burst goes out in flushes of
// 32 lines, and no line waits longer than 25 ms after the first line of its
// batch, so a followed log never hides its newest lines. No I/O and no
// clock: the caller passes the time and arms a timer at flush_due().

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace lumavane::stream {

class LogBatcher {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kMaxLines = 32;
  static constexpr std::chrono::milliseconds kMaxDelay{25};

  // Adds a line; true when the batch must be flushed now.
  bool add(std::string line, Clock::time_point now);
  // When a non-empty batch must go out at the latest; none when empty.
  std::optional<Clock::time_point> flush_due() const;
  // Hands the waiting lines over and empties the batch.
  std::vector<std::string> take();
  bool empty() const { return lines_.empty(); }
  std::size_t size() const { return lines_.size(); }

 private:
  std::vector<std::string> lines_;
  Clock::time_point first_at_{};
};

}  // namespace lumavane::stream
