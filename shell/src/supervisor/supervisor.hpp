#pragma once
// The engine supervisor: finds and spawns the engine, carries requests to it,
// turns its notifications into window events and restarts it when it ends.
// Free of any window type: events leave through an EventSink, so the desktop
// window and a development bridge can both use it.
//
// Everything runs on one strand of the given executor; run its io_context on
// one thread (process spawning notifies the context of the fork). Writes to an
// engine that has ended raise SIGPIPE: the program must ignore that signal.

#include "config.hpp"
#include "engine_locator.hpp"
#include "executor.hpp"
#include "failure.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/json/value.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumavane::supervisor {

// Called on the supervisor strand for every window event.
using EventSink = std::function<void(const std::string& event, const boost::json::value& payload)>;

inline constexpr const char* engine_not_running_text = "Engine process is not running";
inline constexpr const char* engine_exited_message = "Engine process exited";
inline constexpr const char* restarted_event = "engine:restarted";
inline constexpr const char* notification_event = "engine-notification";

struct SupervisorShared;

class Supervisor {
 public:
  Supervisor() = default;
  explicit Supervisor(std::shared_ptr<SupervisorShared> shared) : shared_(std::move(shared)) {}

  // Sends one request and waits for its reply: the result's compact JSON text
  // (members sorted, with room after it for an answer written around it), or
  // the failure text (an engine error object as compact JSON text, or one of
  // the desktop's own). Completion signature:
  // void(std::exception_ptr, Result<std::string>).
  template <class Token>
  auto async_send_request(std::string method, std::optional<boost::json::value> params, Token&& token) const {
    return asio::co_spawn(strand(), send_request(shared_, std::move(method), std::move(params)),
                          std::forward<Token>(token));
  }

  // Closes the engine's input so it ends by itself, stops restarting it, and
  // waits at most `limit` for it to end. Signature: void(std::exception_ptr).
  template <class Token>
  auto async_shutdown(Duration limit, Token&& token) const {
    return asio::co_spawn(strand(), shutdown(shared_, limit), std::forward<Token>(token));
  }

  Strand strand() const;

  // The request task itself, for callers already on the strand.
  static Task<Result<std::string>> send_request(std::shared_ptr<SupervisorShared> shared, std::string method,
                                                std::optional<boost::json::value> params);

 private:
  static Task<void> shutdown(std::shared_ptr<SupervisorShared> shared, Duration limit);

  std::shared_ptr<SupervisorShared> shared_;
};

struct StartOptions {
  SupervisorConfig config;
  EngineSearch search = default_engine_search();
};

// Finds and spawns the engine, sends the start-up handshake and starts the
// exit monitor. Fails only when no engine is found or it cannot be spawned.
Task<Result<Supervisor>> start(Strand strand, EventSink emit, StartOptions options);

// Runs `start` on a new strand of `executor`.
// Completion signature: void(std::exception_ptr, Result<Supervisor>).
template <class Token>
auto async_start(asio::any_io_executor executor, EventSink emit, StartOptions options, Token&& token) {
  Strand strand = asio::make_strand(executor);
  return asio::co_spawn(strand, start(strand, std::move(emit), std::move(options)), std::forward<Token>(token));
}

}  // namespace lumavane::supervisor
