#pragma once
// Back-off between engine restarts.

#include "config.hpp"

namespace lumavane::supervisor {

// Delay before respawning after an instance that ran `uptime`: the initial
// delay after a stable run, otherwise the current delay doubled (capped).
Duration next_restart_delay(Duration current, Duration uptime, const SupervisorConfig& config);

// Delay before the next attempt after a failed respawn.
Duration delay_after_failed_spawn(Duration current, const SupervisorConfig& config);

}  // namespace lumavane::supervisor
