#pragma once
// Limits of the supervisor. The defaults are the product's; tests shrink the
// delays so that a crash loop can be watched in a few hundred milliseconds.

#include <chrono>
#include <cstddef>

namespace lumavane::supervisor {

using Duration = std::chrono::steady_clock::duration;
using namespace std::chrono_literals;

struct SupervisorConfig {
  // Limit of one request, from the start of the wait for a place in the input queue.
  Duration request_timeout = 20s;
  // Limit of the start-up handshake.
  Duration handshake_timeout = 5s;
  // First restart delay, and the delay after an instance that ran stable_uptime or longer.
  Duration restart_delay_initial = 500ms;
  // Cap of every doubled restart delay.
  Duration restart_delay_max = 30s;
  // An instance that ran this long resets the back-off.
  Duration stable_uptime = 30s;
  // Lines the engine's input queue holds before requests wait for room.
  std::size_t stdin_queue_capacity = 256;
};

}  // namespace lumavane::supervisor
