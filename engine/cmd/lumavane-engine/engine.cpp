#include "engine.hpp"

#include "core_handlers.hpp"
#include "engine_version.hpp"
#include "ipc/server.hpp"
#include "runtime.hpp"
#include "signals.hpp"
#include "stream/stream_server.hpp"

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

  // Without streams the engine still serves every method; "handshake" then
  // reports no port.
  auto streams = stream::NewStreamServer(runtime.executor());
  const bool streams_started = [&] {
    auto started = streams->Start("127.0.0.1:0");
    if (!started) server->Log("Warning: streaming server failed to start: {}", started.error().text());
    return started.ok();
  }();

  registerCoreHandlers(*server, *streams);

  // Every method is registered before the first line is read.
  SignalTask signals(*server);
  serve(*server);
  if (streams_started) streams->Stop();
  return 0;
}

}  // namespace lumavane::engine
