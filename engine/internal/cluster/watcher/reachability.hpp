#pragma once
// Whether each context's API server can be reached, as the evidence says:
// every read or watch that got an answer from the server, and every one
// that failed for want of reaching it (a refused connection, a time-out, a
// TLS failure, a 5xx answer). Pure: the time comes with the evidence, and a
// change of a context's status goes to the listener, outside the lock.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace lumavane::cluster::watcher {

inline constexpr std::string_view kConnected = "connected";
inline constexpr std::string_view kOffline = "offline";

struct ConnectionState {
  std::string context;
  std::string status;  // kConnected or kOffline
  std::chrono::system_clock::time_point since;
  std::string reason;  // why it is offline; "" when connected
  std::int64_t latencyMs = 0;
};

class Reachability {
 public:
  using Listener = std::function<void(const ConnectionState&)>;
  // Called on every change of a context's status; set once at start-up.
  void set_listener(Listener listener);

  // The server answered (any status below 500): it can be reached.
  void answered(const std::string& context, std::chrono::system_clock::time_point now, std::int64_t latency_ms = 0);
  // A read or watch could not reach the server, for `reason`.
  void unreachable(const std::string& context, std::chrono::system_clock::time_point now, std::string reason);

  // Nothing before any evidence about the context.
  std::optional<ConnectionState> state(const std::string& context) const;
  // How often the context turned reachable after being offline: a watch
  // waiting to retry starts again when this moves on.
  std::uint64_t recoveries(const std::string& context) const;

 private:
  mutable std::mutex mu_;
  Listener listener_;
  struct Held {
    ConnectionState state;
    std::uint64_t recoveries = 0;
  };
  std::unordered_map<std::string, Held> held_;
  // Applies `change(held, fresh)` to the context under the lock; when it
  // says the status changed, the state takes `now` and the listener is told.
  template <class Change>
  void update(const std::string& context, std::chrono::system_clock::time_point now, Change change);
};

}  // namespace lumavane::cluster::watcher
