/*
 * Parses the command line and runs the engine; either step can supply the exit code.
 */
#include <iostream>

#include "engine.hpp"
#include "options.hpp"

int main(int argc, char* argv[]) {
  auto command_line = lumavane::engine::parse_command_line(argc, argv, std::cerr);
  // No options means do not start: --help ends with 0, an unknown option with 2.
  if (!command_line.options) return command_line.exit_code;
  return lumavane::engine::run_engine(*command_line.options);
}
