#pragma once

namespace lumavane::shell {

// The desktop program: logging, the window and its setup step, the event loop.
// Returns the process exit status.
int run();

}  // namespace lumavane::shell
