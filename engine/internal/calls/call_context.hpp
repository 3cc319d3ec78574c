#pragma once
// A call context carries one operation's deadline and cancellation from where
// the operation starts down to every I/O it does. A child never outlives its
// parent's deadline and is cancelled with it.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>

#include "errors/error.hpp"

namespace lumavane {

enum class CallErrc {
  // The context's deadline passed before the work finished.
  deadline_exceeded = 1,
  // The context was cancelled by its owner (or an ancestor).
  cancelled,
};

const std::error_category& call_category();
std::error_code make_error_code(CallErrc e);

}  // namespace lumavane

template <>
struct std::is_error_code_enum<lumavane::CallErrc> : std::true_type {};

namespace lumavane {

// Errors for the two ways a call context ends, with their fixed texts.
Error deadline_exceeded_error();
Error cancelled_error();
// True when the error is, or wraps, a deadline or cancellation of a call context.
bool is_deadline_or_cancel(const Error& e);

class CancelRegistration;

class CallContext {
 public:
  using Clock = std::chrono::steady_clock;

  // A context with neither deadline nor owner; cancellable only by whoever holds it.
  static CallContext background();
  // A fresh context (not derived from any other) that ends after `timeout`.
  static CallContext with_timeout(Clock::duration timeout);

  // A child ending at the earlier of the parent's deadline and `timeout` from now.
  CallContext child(std::optional<Clock::duration> timeout = std::nullopt) const;
  CallContext child_until(Clock::time_point deadline) const;

  // Cancels this context and every child of it; later calls do nothing.
  void cancel() const;

  std::optional<Clock::time_point> deadline() const;
  // Time left before the deadline (zero once passed); none without a deadline.
  std::optional<Clock::duration> remaining() const;
  bool cancelled() const;
  bool expired() const;
  bool done() const { return cancelled() || expired(); }
  // Why the context ended, or none while it runs. Cancellation wins over the deadline.
  std::optional<Error> err() const;

  // Runs `fn` once when the context is cancelled (at once when it already is).
  // The callback may run on any thread; keep it short and thread-safe.
  // Dropping the registration unhooks it.
  [[nodiscard]] CancelRegistration on_cancel(std::function<void()> fn) const;

  struct State;

 private:
  explicit CallContext(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

class CancelRegistration {
 public:
  CancelRegistration() = default;
  CancelRegistration(CancelRegistration&& other) noexcept;
  CancelRegistration& operator=(CancelRegistration&& other) noexcept;
  CancelRegistration(const CancelRegistration&) = delete;
  CancelRegistration& operator=(const CancelRegistration&) = delete;
  ~CancelRegistration();

 private:
  friend class CallContext;
  CancelRegistration(std::weak_ptr<CallContext::State> s, std::uint64_t id) : state_(std::move(s)), id_(id) {}
  void reset();
  std::weak_ptr<CallContext::State> state_;
  std::uint64_t id_ = 0;
};

}  // namespace lumavane
