/*
 * Implements cancellation and deadlines as a shared state behind copyable handles, so cancelling
 * one copy ends them all. Cancellation is pushed: fire() runs the registered callbacks, and a
 * child is simply a callback on its parent. Deadlines are only compared with the clock when asked,
 * so a passing deadline runs no callback. The mutex guards the callback table and the id counter,
 * while the cancelled flag is atomic and can be read without it.
 */
#include "calls/call_context.hpp"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace lumavane {

namespace {

class CallCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "call"; }
  std::string message(int ev) const override {
    switch (static_cast<CallErrc>(ev)) {
      case CallErrc::deadline_exceeded:
        return "context deadline exceeded";
      case CallErrc::cancelled:
        return "context canceled";
    }
    return "unknown call error";
  }
};

}  // namespace

// Error codes compare categories by address, so there must be one instance.
const std::error_category& call_category() {
  static const CallCategory category;
  return category;
}

std::error_code make_error_code(CallErrc e) { return {static_cast<int>(e), call_category()}; }

Error deadline_exceeded_error() { return Error::from_code(CallErrc::deadline_exceeded); }
Error cancelled_error() { return Error::from_code(CallErrc::cancelled); }

bool is_deadline_or_cancel(const Error& e) {
  return e.is(make_error_code(CallErrc::deadline_exceeded)) || e.is(make_error_code(CallErrc::cancelled));
}

struct CallContext::State {
  std::optional<Clock::time_point> deadline;
  std::atomic<bool> cancelled{false};
  std::mutex mu;
  // Ids start at 1 because 0 marks an empty registration in reset().
  std::uint64_t next_id = 1;
  std::map<std::uint64_t, std::function<void()>> callbacks;
  CancelRegistration parent_link;  // unhooks from the parent when this state dies

  void fire() {
    // The exchange lets one caller through, so callbacks run once however many threads cancel.
    if (cancelled.exchange(true)) return;
    std::map<std::uint64_t, std::function<void()>> run;
    {
      std::lock_guard lock(mu);
      run.swap(callbacks);
    }
    // Run outside the lock, since a callback may drop a registration or add one, and both take the
    // same mutex.
    for (auto& [id, fn] : run) fn();
  }
};

CallContext CallContext::background() { return CallContext(std::make_shared<State>()); }

CallContext CallContext::with_timeout(Clock::duration timeout) {
  auto s = std::make_shared<State>();
  s->deadline = Clock::now() + timeout;
  return CallContext(std::move(s));
}

CallContext CallContext::child(std::optional<Clock::duration> timeout) const {
  if (!timeout) {
    auto s = std::make_shared<State>();
    s->deadline = state_->deadline;
    CallContext c(s);
    // A strong pointer here would keep the child alive in the parent's table, and its link would
    // not unhook while the parent runs.
    std::weak_ptr<State> weak = s;
    s->parent_link = on_cancel([weak] {
      if (auto child = weak.lock()) child->fire();
    });
    return c;
  }
  return child_until(Clock::now() + *timeout);
}

CallContext CallContext::child_until(Clock::time_point deadline) const {
  auto s = std::make_shared<State>();
  // With 5 s left on the parent, asking for 10 s gives 5 s and asking for 2 s gives 2 s.
  s->deadline = state_->deadline ? std::min(*state_->deadline, deadline) : deadline;
  CallContext c(s);
  std::weak_ptr<State> weak = s;
  // If the parent is already cancelled, this fires the child at once.
  s->parent_link = on_cancel([weak] {
    if (auto child = weak.lock()) child->fire();
  });
  return c;
}

void CallContext::cancel() const { state_->fire(); }

std::optional<CallContext::Clock::time_point> CallContext::deadline() const { return state_->deadline; }

std::optional<CallContext::Clock::duration> CallContext::remaining() const {
  if (!state_->deadline) return std::nullopt;
  auto left = *state_->deadline - Clock::now();
  return left > Clock::duration::zero() ? left : Clock::duration::zero();
}

bool CallContext::cancelled() const { return state_->cancelled.load(); }

bool CallContext::expired() const { return state_->deadline && Clock::now() >= *state_->deadline; }

std::optional<Error> CallContext::err() const {
  if (cancelled()) return cancelled_error();
  if (expired()) return deadline_exceeded_error();
  return std::nullopt;
}

CancelRegistration CallContext::on_cancel(std::function<void()> fn) const {
  std::uint64_t id = 0;
  {
    std::unique_lock lock(state_->mu);
    if (state_->cancelled.load()) {
      lock.unlock();
      // Called after unlocking, so that the callback may use this context itself.
      fn();
      return {};
    }
    id = state_->next_id++;
    state_->callbacks.emplace(id, std::move(fn));
  }
  // fire() may have swapped the table out between our check and insert; it
  // then ran without us, so run now.
  if (state_->cancelled.load()) {
    std::function<void()> late;
    {
      std::lock_guard lock(state_->mu);
      auto it = state_->callbacks.find(id);
      // Whoever takes the entry out of the table runs it: if fire() swapped it out first, nothing
      // is found here and the callback still runs just once.
      if (it != state_->callbacks.end()) {
        late = std::move(it->second);
        state_->callbacks.erase(it);
      }
    }
    if (late) late();
    return {};
  }
  return CancelRegistration(state_, id);
}

CancelRegistration::CancelRegistration(CancelRegistration&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

CancelRegistration& CancelRegistration::operator=(CancelRegistration&& other) noexcept {
  if (this != &other) {
    reset();
    state_ = std::move(other.state_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

CancelRegistration::~CancelRegistration() { reset(); }

void CancelRegistration::reset() {
  if (id_ == 0) return;
  // The state may already be gone, and its callbacks with it. A callback that fire() has already
  // taken out is not stopped by this erase.
  if (auto s = state_.lock()) {
    std::lock_guard lock(s->mu);
    s->callbacks.erase(id_);
  }
  id_ = 0;
  state_.reset();
}

}  // namespace lumavane
