/*
 * Brings the engine up and lets it go down again. start locates the binary, spawns it, waits for
 * the handshake and only then hands the engine to a detached monitor coroutine.
 * Supervisor::shutdown closes the engine's input and waits for that monitor to report the end.
 * Both work through the same SupervisorShared, which the monitor keeps alive.
 */
#include "supervisor.hpp"

#include "exit_monitor.hpp"
#include "json_text.hpp"
#include "log.hpp"
#include "request.hpp"

#include <boost/asio/detached.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>

namespace lumavane::supervisor {

namespace json = boost::json;

namespace {

json::value handshake_params() {
  return json::object{{"capabilities", json::array{"clusters", "diagnostics"}},
                      {"clientVersion", "0.1.0"},
                      {"protocolVersion", "1.0.0"}};
}

// The start-up handshake only proves the engine answers; its stream port and
// token are the interface's business and are not kept (nor logged).
Task<void> perform_handshake(std::shared_ptr<SupervisorShared> shared) {
  auto outcome = co_await perform_request(shared, "handshake", handshake_params(),
                                          RequestLimit{shared->config.handshake_timeout, true});
  if (outcome.timed_out) {
    log()->warn("Engine handshake timed out");
  } else if (!outcome.result) {
    log()->warn("Engine handshake warning: {}", outcome.result.error().text);
  } else {
    json::value shown = json::parse(*outcome.result);
    if (auto* object = shown.if_object()) object->erase("streamToken");
    log()->info("Engine handshake succeeded: {}", compact_json(shown));
  }
}

}  // namespace

Task<Result<Supervisor>> start(Strand strand, EventSink emit, StartOptions options) {
  auto path = find_engine_binary(options.search);
  if (!path) co_return path.error();
  log()->info("Spawning engine process from \"{}\"", *path);

  auto shared = std::make_shared<SupervisorShared>(strand, std::move(emit), options.config);
  auto engine = spawn_engine(shared, *path);
  if (!engine) co_return engine.error();

  // The handshake's outcome is only logged: an engine that answers with an error or too late still
  // gives a started Supervisor.
  co_await perform_handshake(shared);
  asio::co_spawn(strand, monitor_engine(shared, std::move(*engine), *path), asio::detached);
  co_return Supervisor(shared);
}

Task<void> Supervisor::shutdown(std::shared_ptr<SupervisorShared> shared, Duration limit) {
  shared->shutting_down = true;
  // Drops only the shared sender. Requests in progress hold copies, and the writer sees the queue
  // end when the last one goes.
  shared->stdin_slot.reset();
  // With the monitor already stopped there is no wake left to wait for.
  if (shared->monitor_stopped) co_return;
  // The monitor wakes `monitor_finished` once the engine has ended.
  shared->monitor_finished.set_deadline(Waker::Clock::now() + limit);
  // The result is ignored, so callers are not told whether the engine ended or the limit passed.
  co_await shared->monitor_finished.async_wait();
}

}  // namespace lumavane::supervisor
