#pragma once
// State shared by requests, the engine's readers and the exit monitor.

#include "pending_table.hpp"
#include "stdin_queue.hpp"
#include "supervisor.hpp"

#include <atomic>
#include <cstdint>
#include <optional>

namespace lumavane::supervisor {

struct SupervisorShared {
  SupervisorShared(Strand s, EventSink e, SupervisorConfig c)
      : strand(s), emit(std::move(e)), config(c), monitor_finished(s, Waker::Clock::time_point::max()) {}

  Strand strand;
  EventSink emit;
  SupervisorConfig config;
  // Sender of the current engine instance's input queue; empty while no engine runs.
  std::optional<StdinSender> stdin_slot;
  PendingTable pending;
  std::atomic<std::uint64_t> next_id{1};
  bool shutting_down = false;
  bool monitor_stopped = false;
  Waker monitor_finished;
};

// Emits an event, ignoring a sink that throws.
void emit_event(SupervisorShared& shared, const std::string& event, const boost::json::value& payload);

}  // namespace lumavane::supervisor
