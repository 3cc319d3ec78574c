#pragma once
// Start-up, serving and shutdown of the engine, in their fixed order.

#include "options.hpp"

namespace lumavane::engine {

// Runs the engine until its input ends; gives the process's exit code.
int run_engine(const EngineOptions& options);

}  // namespace lumavane::engine
