#include "engine.hpp"

#include "core_handlers.hpp"
#include "engine_version.hpp"
#include "ipc/server.hpp"
#include "runtime.hpp"
#include "signals.hpp"

namespace lumavane::engine {

namespace {

// Serves until the read loop ends, then lets every request that started
// finish, however long its deadline still runs.
void serve(ipc::Server& server) {
  if (auto s = server.Run(); !s) server.Log("Engine server stopped: {}", s.error().text());
  server.Wait();
}

}  // namespace

int run_engine(const EngineOptions& options) {
  keep_broken_pipe_from_killing();
  EngineRuntime runtime;
  auto server = ipc::NewServer(runtime.executor());
  server->Log("Lumavane engine {} initializing", engine_version);

  registerCoreHandlers(*server);

  // Every method is registered before the first line is read.
  SignalTask signals(*server);
  serve(*server);
  return 0;
}

}  // namespace lumavane::engine
