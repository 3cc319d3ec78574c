#pragma once
// The door of a pool whose threads tell the end of their work on the
// executors of those who wait for it. At the engine's end the door is shut:
// no more work comes in, and the shutting returns once the work already in
// has ended, so no pool thread touches an executor after its threads stop.

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace lumavane {

class WorkGate {
 public:
  // False while the gate is shut: the work must not be started.
  bool enter();
  // The end of work that entered, once its end has been told.
  void leave();
  // Blocks until no work is in.
  void wait_idle();

  // Keeps the gate shut while it lives.
  class Shut {
   public:
    explicit Shut(WorkGate* gate) : gate_(gate) {}
    Shut(Shut&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
    Shut& operator=(Shut&&) = delete;
    Shut(const Shut&) = delete;
    Shut& operator=(const Shut&) = delete;
    ~Shut();

   private:
    WorkGate* gate_;
  };
  // Shuts the gate and blocks until the work in has ended.
  [[nodiscard]] Shut shut();

 private:
  std::mutex mu_;
  std::condition_variable idle_;
  std::size_t in_ = 0;    // under mu_
  std::size_t shut_ = 0;  // under mu_: how many Shut live
};

}  // namespace lumavane
