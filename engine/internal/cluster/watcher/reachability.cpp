#include "cluster/watcher/reachability.hpp"

#include "errors/excerpt.hpp"

namespace lumavane::cluster::watcher {

void Reachability::set_listener(Listener listener) {
  std::lock_guard lock(mu_);
  listener_ = std::move(listener);
}

void Reachability::set_evidence_listener(EvidenceListener listener) {
  std::lock_guard lock(mu_);
  evidence_ = std::move(listener);
}

template <class Change>
void Reachability::update(const std::string& context, Change change) {
  if (context.empty()) return;
  Listener notify;
  ConnectionState changed;
  {
    std::lock_guard lock(mu_);
    auto& held = held_[context];
    if (!change(held)) return;
    held.state->context = context;
    changed = *held.state;
    notify = listener_;
  }
  if (notify) notify(changed);
}

void Reachability::tell_evidence(const std::string& context, bool doubt) {
  EvidenceListener tell;
  {
    std::lock_guard lock(mu_);
    tell = evidence_;
  }
  if (tell) tell(context, doubt);
}

void Reachability::heard(const std::string& context) {
  if (context.empty()) return;
  // The listener hears of it too while connected: it keeps the probe of a
  // context in use running.
  tell_evidence(context, false);
}

void Reachability::ask(const std::string& context) {
  if (!context.empty()) tell_evidence(context, false);
}

void Reachability::doubt(const std::string& context, Clock::time_point since) {
  if (context.empty()) return;
  {
    std::lock_guard lock(mu_);
    auto& held = held_[context];
    if (!held.doubted_since || since < *held.doubted_since) held.doubted_since = since;
  }
  tell_evidence(context, true);
}

void Reachability::answered(const std::string& context, Clock::time_point now, std::int64_t latency_ms) {
  update(context, [&](Held& held) {
    held.doubted_since.reset();
    const bool fresh = !held.state;
    if (fresh) held.state.emplace();
    auto& s = *held.state;
    if (latency_ms > 0) s.latencyMs = latency_ms;
    if (!fresh && s.status == kConnected) return false;
    if (!fresh) ++held.recoveries;
    s.status = kConnected;
    s.reason.clear();
    s.since = now;
    return true;
  });
}

void Reachability::unreachable(const std::string& context, Clock::time_point now, std::string reason) {
  update(context, [&](Held& held) {
    const auto since = held.doubted_since && *held.doubted_since < now ? *held.doubted_since : now;
    held.doubted_since.reset();
    if (!held.state) held.state.emplace();
    auto& s = *held.state;
    // The first failure says since when and why; later ones only keep it so.
    if (s.status == kOffline) return false;
    s.status = kOffline;
    // A reason may quote a URL or an answer of any size; what is told is bounded.
    s.reason = excerpt(reason);
    s.latencyMs = 0;
    s.since = since;
    return true;
  });
}

std::optional<ConnectionState> Reachability::state(const std::string& context) const {
  std::lock_guard lock(mu_);
  auto it = held_.find(context);
  if (it == held_.end()) return std::nullopt;
  return it->second.state;
}

std::uint64_t Reachability::recoveries(const std::string& context) const {
  std::lock_guard lock(mu_);
  auto it = held_.find(context);
  return it == held_.end() ? 0 : it->second.recoveries;
}

}  // namespace lumavane::cluster::watcher
