#pragma once
// One engine process: spawned with three pipes, fed by its input queue, read
// by its output and error readers.

#include "supervisor_shared.hpp"

#include <boost/process/v2/process.hpp>

#include <memory>
#include <string>

namespace lumavane::supervisor {

// Killed when destroyed while it still runs.
using EngineProcess = boost::process::v2::basic_process<Strand>;

// Spawns the engine, installs its new input queue in the stdin slot and starts
// its writer, error reader and output reader.
Result<std::unique_ptr<EngineProcess>> spawn_engine(std::shared_ptr<SupervisorShared> shared,
                                                    const std::string& engine_path);

// Outcome of a process wait, for the log: "exit status: 0", "signal: 9".
std::string describe_exit(int native_exit_code);

}  // namespace lumavane::supervisor
