#pragma once
// The one-shot exec's shell fall-back: which commands may be retried with
// other shells, and the retries in their order.

#include <string>
#include <vector>

namespace lumavane::pod_actions {

using Command = std::vector<std::string>;

// Run when the caller gives no command.
const Command& default_exec_command();

// True for a command of the form <shell> <flag> <script> ... whose shell is
// one of the known shell names.
bool allows_shell_fallback(const Command& command);

// The retries for `command` (which allows_shell_fallback): its script under
// each other shell, then the script's words run without a shell. Candidates
// that repeat the command's own shell or are empty are left out.
std::vector<Command> shell_fallback_candidates(const Command& command);

}  // namespace lumavane::pod_actions
