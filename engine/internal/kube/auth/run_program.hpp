#pragma once
// Running a helper program to completion under a call context: its standard
// input and error are the null device, its standard output is collected up
// to a limit, and it is killed when the context ends first.

#include <cstddef>
#include <string>
#include <system_error>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "errors/result.hpp"

namespace lumavane::kube {

enum class RunProgramErrc {
  // The program was not found (not on PATH, or no such file).
  not_found = 1,
  // It exists but could not be started (permissions, not executable).
  start_failed,
  // It wrote more to standard output than the caller allows.
  output_too_large,
};

const std::error_category& run_program_category();
std::error_code make_error_code(RunProgramErrc e);

}  // namespace lumavane::kube

template <>
struct std::is_error_code_enum<lumavane::kube::RunProgramErrc> : std::true_type {};

namespace lumavane::kube {

struct ProgramOutput {
  int exit_code = 0;  // the exit status, or the number of the signal that ended it
  std::string out;
};

// Runs `command` (a path when it holds a "/", else looked up on PATH) with
// `args` and exactly the environment `env` ("NAME=value" entries). Error
// texts never hold the program's output. Run it on a strand or a
// single-threaded executor.
// The program leads a process group of its own: a stop kills the group,
// and the program is killed when the engine goes away.

// Kills the groups of the programs running now, with what they started; for
// an engine about to end without running its exit handlers (a normal exit
// does this by itself).
void end_running_programs();

boost::asio::awaitable<Result<ProgramOutput>> async_run_program(CallContext ctx, const std::string& command,
                                                                const std::vector<std::string>& args,
                                                                const std::vector<std::string>& env,
                                                                std::size_t max_output);

}  // namespace lumavane::kube
