#pragma once
// How many watch starts (a list and the open of its watch) of one context
// are under way at once. The client's rate limit serves requests in the
// order they come; with every start let in at once, the newest screen's
// watch would wait behind all the older ones. Starts wait here instead, and
// the one whose watch was subscribed to last goes first; a start whose
// watch ended leaves without a turn.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include "calls/call_context.hpp"

namespace lumavane::cluster::live {

class StartGate {
 public:
  explicit StartGate(std::size_t slots) : free_(slots) {}

  // Waits for a slot, on the caller's executor; false when `life` ended
  // first. `priority` is read whenever a slot is given: the highest goes.
  boost::asio::awaitable<bool> async_enter(const CallContext& life, const std::atomic<std::uint64_t>& priority);
  // Gives a slot back, to the waiting start of the highest priority.
  void leave();

  // Starts waiting, for the tests.
  std::size_t waiting() const;

 private:
  struct Waiter {
    const std::atomic<std::uint64_t>* priority = nullptr;
    std::shared_ptr<boost::asio::steady_timer> timer;
    bool granted = false;
  };
  mutable std::mutex mu_;
  std::size_t free_;
  std::vector<std::shared_ptr<Waiter>> waiting_;
};

// A slot held until the scope ends.
class GateSlot {
 public:
  GateSlot() = default;
  explicit GateSlot(StartGate* gate) : gate_(gate) {}
  GateSlot(const GateSlot&) = delete;
  GateSlot& operator=(const GateSlot&) = delete;
  GateSlot(GateSlot&& o) noexcept : gate_(std::exchange(o.gate_, nullptr)) {}
  GateSlot& operator=(GateSlot&& o) noexcept {
    release();
    gate_ = std::exchange(o.gate_, nullptr);
    return *this;
  }
  ~GateSlot() { release(); }
  void release() {
    if (gate_) std::exchange(gate_, nullptr)->leave();
  }

 private:
  StartGate* gate_ = nullptr;
};

}  // namespace lumavane::cluster::live
