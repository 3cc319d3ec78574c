#pragma once
// The engine's command line: one option, `kubeconfig`.

#include <optional>
#include <ostream>
#include <string>

namespace lumavane::engine {

struct EngineOptions {
  // A kubeconfig file to use instead of the engine's data directory; empty when not given.
  std::string kubeconfig;
};

struct CommandLine {
  // Set when the engine should run.
  std::optional<EngineOptions> options;
  // The exit code otherwise: 0 after help, 2 after a bad option.
  int exit_code = 0;
};

// Accepts -kubeconfig and --kubeconfig, the value joined by "=" or as the next
// argument. Errors and the usage text go to `err`.
CommandLine parse_command_line(int argc, const char* const argv[], std::ostream& err);

}  // namespace lumavane::engine
