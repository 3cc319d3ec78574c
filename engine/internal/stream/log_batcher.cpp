#include "stream/log_batcher.hpp"

namespace lumavane::stream {

bool LogBatcher::add(std::string line, Clock::time_point now) {
  if (lines_.empty()) first_at_ = now;
  lines_.push_back(std::move(line));
  return lines_.size() >= kMaxLines || now - first_at_ >= kMaxDelay;
}

std::optional<LogBatcher::Clock::time_point> LogBatcher::flush_due() const {
  if (lines_.empty()) return std::nullopt;
  return first_at_ + kMaxDelay;
}

std::vector<std::string> LogBatcher::take() {
  std::vector<std::string> out;
  out.swap(lines_);
  return out;
}

}  // namespace lumavane::stream
