#pragma once
// Whether each context's API server can be reached. Two kinds of input:
// evidence from every request and watch (the server answered, or a wait
// ended with nothing, a connection failed, a 5xx came), and the verdicts of
// the probe of its readiness. Only a verdict changes a context's status, so
// a server that answers some calls while it is not ready yet does not flap;
// evidence that doubts a context reachable, or hints that one offline came
// back, goes to the evidence listener, which asks the probe at once. Pure:
// the time comes with the input, and every listener is called outside the
// lock.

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
  using Clock = std::chrono::system_clock;
  using Listener = std::function<void(const ConnectionState&)>;
  // Called with a context and whether its reach is in doubt (false: an
  // answer came while it read anything but connected).
  using EvidenceListener = std::function<void(const std::string& context, bool doubt)>;
  // Called on every change of a context's status; set once at start-up.
  void set_listener(Listener listener);
  // Called on evidence that asks for the probe; set once at start-up.
  void set_evidence_listener(EvidenceListener listener);

  // Evidence: an answer below 500.
  void heard(const std::string& context);
  // Something waits for the context to be reachable: the probe must run.
  void ask(const std::string& context);
  // Evidence against: no answer since `since`, a failed or broken
  // connection, a 5xx. The earliest since the last verdict of reachable is
  // when the context went offline, if the probe finds it so.
  void doubt(const std::string& context, Clock::time_point since);

  // The probe's verdicts: the server answered it (any status below 500)...
  void answered(const std::string& context, Clock::time_point now, std::int64_t latency_ms = 0);
  // ...or not, for `reason`; offline since the first doubt, or `now`.
  void unreachable(const std::string& context, Clock::time_point now, std::string reason);

  // Nothing before any verdict about the context.
  std::optional<ConnectionState> state(const std::string& context) const;
  // How often the context turned reachable after being offline: a watch
  // waiting to retry starts again when this moves on.
  std::uint64_t recoveries(const std::string& context) const;

 private:
  mutable std::mutex mu_;
  Listener listener_;
  EvidenceListener evidence_;
  struct Held {
    std::optional<ConnectionState> state;
    std::uint64_t recoveries = 0;
    std::optional<Clock::time_point> doubted_since;
  };
  std::unordered_map<std::string, Held> held_;
  // Applies `change(held)` to the context under the lock; when it says the
  // status changed, the state takes its time and the listener is told.
  template <class Change>
  void update(const std::string& context, Change change);
  void tell_evidence(const std::string& context, bool doubt);
};

}  // namespace lumavane::cluster::watcher
