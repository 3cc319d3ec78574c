#pragma once
// How a command run by exec or attach ended, read from the status channel:
// a Status object that says success, a non-zero exit (reason
// "NonZeroExitCode" with a cause "ExitCode" whose message is the code), or
// any other failure, whose text is the runtime's (a missing binary, a
// container that is not running).

#include <optional>
#include <string_view>

#include "errors/error.hpp"

namespace lumavane::kube {

struct ExitStatus {
  // Set when the command ran to its end: 0 on success, else its exit code.
  std::optional<int> exit_code;
  // Set when it did not: the failure, carrying the Status as an ApiStatus.
  std::optional<Error> error;

  bool succeeded() const { return exit_code && *exit_code == 0; }
};

// Plain function over the status channel's bytes (all of them, joined).
ExitStatus decode_exec_status(std::string_view payload);

}  // namespace lumavane::kube
