#pragma once
// The exit monitor: one task for the program run that waits for the engine to
// end, fails the waiting requests, backs off, respawns and announces it.

#include "engine_instance.hpp"

namespace lumavane::supervisor {

Task<void> monitor_engine(std::shared_ptr<SupervisorShared> shared, std::unique_ptr<EngineProcess> engine,
                          std::string engine_path);

// {"code":"ENGINE_UNAVAILABLE","message":...}
boost::json::value engine_exit_error();

}  // namespace lumavane::supervisor
