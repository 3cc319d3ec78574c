#include "calls/work_gate.hpp"

namespace lumavane {

bool WorkGate::enter() {
  std::lock_guard lock(mu_);
  if (shut_ > 0) return false;
  ++in_;
  return true;
}

void WorkGate::leave() {
  std::lock_guard lock(mu_);
  if (--in_ == 0) idle_.notify_all();
}

void WorkGate::wait_idle() {
  std::unique_lock lock(mu_);
  idle_.wait(lock, [this] { return in_ == 0; });
}

WorkGate::Shut WorkGate::shut() {
  std::unique_lock lock(mu_);
  ++shut_;
  idle_.wait(lock, [this] { return in_ == 0; });
  return Shut(this);
}

WorkGate::Shut::~Shut() {
  if (!gate_) return;
  std::lock_guard lock(gate_->mu_);
  --gate_->shut_;
}

}  // namespace lumavane
