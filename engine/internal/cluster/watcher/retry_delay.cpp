#include "cluster/watcher/retry_delay.hpp"

#include <fmt/format.h>

namespace lumavane::cluster::watcher {

std::chrono::seconds RetryDelay::after_open_failure() {
  auto wait = delay_;
  if (delay_ < doubling_limit) delay_ *= 2;
  return wait;
}

std::string duration_text(std::chrono::seconds d) {
  auto s = d.count();
  if (s == 0) return "0s";
  std::string out = s < 0 ? "-" : "";
  if (s < 0) s = -s;
  auto h = s / 3600, m = (s / 60) % 60, sec = s % 60;
  if (h > 0) return out + fmt::format("{}h{}m{}s", h, m, sec);
  if (m > 0) return out + fmt::format("{}m{}s", m, sec);
  return out + fmt::format("{}s", sec);
}

}  // namespace lumavane::cluster::watcher
