#pragma once
// The reconnect delays of a live watch: 1 s at each entry of the reconnect
// loop; a failed open waits the current delay and then doubles it while it
// is below 15 s (1, 2, 4, 8, 16, 16, ... s); a missing client waits without
// doubling. Pure: the caller does the sleeping.

#include <chrono>
#include <string>

namespace lumavane::cluster::watcher {

class RetryDelay {
 public:
  static constexpr std::chrono::seconds initial{1};
  static constexpr std::chrono::seconds doubling_limit{15};

  std::chrono::seconds current() const { return delay_; }
  // A failed open: gives the delay to wait now and doubles the next one.
  std::chrono::seconds after_open_failure();
  // A missing client: the same delay again.
  std::chrono::seconds after_client_failure() const { return delay_; }
  void reset() { delay_ = initial; }

 private:
  std::chrono::seconds delay_ = initial;
};

// Duration text of a whole number of seconds as the log lines show it:
// "1s", "16s", "1m30s".
std::string duration_text(std::chrono::seconds d);

}  // namespace lumavane::cluster::watcher
