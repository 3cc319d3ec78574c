#pragma once
// The commands the page may call: send_rpc_request and ping.

#include "framework/app_handle.hpp"
#include "framework/command.hpp"

namespace lumavane::shell {

// Answers "send_rpc_request" (as a task on the run time) and "ping"; any other
// name is left to the framework.
bool dispatch_command(framework::Invocation& call, framework::AppHandle& app);

}  // namespace lumavane::shell
