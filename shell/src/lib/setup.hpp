#pragma once
// The setup step: start the engine supervisor and keep it as managed state.

#include "framework/app_handle.hpp"
#include "supervisor/supervisor.hpp"

namespace lumavane::shell {

// Blocks until the engine is spawned and greeted (the handshake waits at most
// its limit). Fails only when no engine can be found or spawned.
supervisor::Result<void> setup_app(framework::AppHandle& app,
                                   supervisor::StartOptions options = supervisor::StartOptions{});

}  // namespace lumavane::shell
