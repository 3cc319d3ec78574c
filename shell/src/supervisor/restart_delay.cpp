/*
 * Doubles the wait between engine restarts up to restart_delay_max: with a 10 s cap, 4 s becomes 8
 * s, then 10 s.
 */
#include "restart_delay.hpp"

#include <algorithm>

namespace lumavane::supervisor {

Duration next_restart_delay(Duration current, Duration uptime, const SupervisorConfig& config) {
  if (uptime >= config.stable_uptime) return config.restart_delay_initial;
  return std::min(current * 2, config.restart_delay_max);
}

Duration delay_after_failed_spawn(Duration current, const SupervisorConfig& config) {
  return std::min(current * 2, config.restart_delay_max);
}

}  // namespace lumavane::supervisor
