#pragma once
// What one exchange with the API server says of whether it can be reached,
// for whoever keeps count: an answer (its status), a wait that ended with no
// answer (since when nothing came), or a connection that could not be made
// or broke. A caller's own cancellation says nothing and is not told.

#include <chrono>
#include <functional>

namespace lumavane::kube {

struct Outcome {
  enum class Kind { answered, unanswered, failed };
  Kind kind = Kind::answered;
  unsigned status = 0;  // of an answer
  // When the wait that got nothing began (the request sent, or the last
  // bytes of a body read); the time of the outcome otherwise.
  std::chrono::system_clock::time_point since;
};

// Called from the task of the request; must be cheap and thread-safe.
using OutcomeObserver = std::function<void(const Outcome&)>;

}  // namespace lumavane::kube
