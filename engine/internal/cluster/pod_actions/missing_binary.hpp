#pragma once
// Whether an exec failed because the program itself is missing. Only the
// runtime's answer on the status channel counts: what the command printed
// is its own output, and a shell that ran and said "not found" did run.

#include "errors/error.hpp"

namespace lumavane::pod_actions {

// True when `exec_failure` carries the server's Status (not a non-zero exit)
// whose message says the binary could not be found or started.
bool is_missing_binary(const Error& exec_failure);

}  // namespace lumavane::pod_actions
