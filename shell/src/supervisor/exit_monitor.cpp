#include "exit_monitor.hpp"

#include "json_text.hpp"
#include "log.hpp"
#include "restart_delay.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/json/object.hpp>

#include <chrono>

namespace lumavane::supervisor {

namespace json = boost::json;

namespace {

constexpr auto use_task = asio::as_tuple(asio::use_awaitable_t<Strand>{});

using Clock = std::chrono::steady_clock;

Task<void> sleep_for(Strand strand, Duration delay) {
  asio::basic_waitable_timer<Clock, asio::wait_traits<Clock>, Strand> timer(strand, delay);
  co_await timer.async_wait(use_task);
}

double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

json::value engine_exit_error() {
  return json::object{{"code", "ENGINE_UNAVAILABLE"}, {"message", engine_exited_message}};
}

Task<void> monitor_engine(std::shared_ptr<SupervisorShared> shared, std::unique_ptr<EngineProcess> engine,
                          std::string engine_path) {
  Duration delay = shared->config.restart_delay_initial;
  while (true) {
    const auto started = Clock::now();
    auto [ec, code] = co_await engine->async_wait(use_task);
    const Duration uptime = std::max(Duration::zero(), Clock::now() - started);
    log()->warn("Engine process terminated: {}", ec ? ec.message() : describe_exit(engine->native_exit_code()));

    // Requests still waiting for room in the input queue end with the engine
    // too, even while something else holds its input open.
    if (shared->stdin_slot) shared->stdin_slot->close();
    shared->stdin_slot.reset();
    for (auto& slot : shared->pending.take_all()) slot->complete(RpcReply{false, compact_json(engine_exit_error())});
    if (shared->shutting_down) break;

    delay = next_restart_delay(delay, uptime, shared->config);
    std::unique_ptr<EngineProcess> next;
    while (!next) {
      co_await sleep_for(shared->strand, delay);
      if (shared->shutting_down) break;
      auto spawned = spawn_engine(shared, engine_path);
      if (spawned) {
        next = std::move(*spawned);
      } else {
        log()->warn("Failed to restart engine: {}", spawned.error().text);
        delay = delay_after_failed_spawn(delay, shared->config);
      }
    }
    if (!next) break;
    log()->info("Engine restarted; the previous instance ran for {:.3f}s", seconds(uptime));
    engine = std::move(next);
    emit_event(*shared, restarted_event, json::object{{"status", "ready"}});
  }
  shared->monitor_stopped = true;
  shared->monitor_finished.wake();
}

}  // namespace lumavane::supervisor
