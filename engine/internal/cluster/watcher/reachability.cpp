#include "cluster/watcher/reachability.hpp"

namespace lumavane::cluster::watcher {

void Reachability::set_listener(Listener listener) {
  std::lock_guard lock(mu_);
  listener_ = std::move(listener);
}

template <class Change>
void Reachability::update(const std::string& context, std::chrono::system_clock::time_point now, Change change) {
  if (context.empty()) return;
  Listener notify;
  ConnectionState changed;
  {
    std::lock_guard lock(mu_);
    auto [it, fresh] = held_.try_emplace(context);
    auto& held = it->second;
    if (!change(held, fresh)) return;
    held.state.context = context;
    held.state.since = now;
    changed = held.state;
    notify = listener_;
  }
  if (notify) notify(changed);
}

void Reachability::answered(const std::string& context, std::chrono::system_clock::time_point now,
                            std::int64_t latency_ms) {
  update(context, now, [latency_ms](Held& held, bool fresh) {
    if (latency_ms > 0) held.state.latencyMs = latency_ms;
    if (!fresh && held.state.status == kConnected) return false;
    if (!fresh) ++held.recoveries;
    held.state.status = kConnected;
    held.state.reason.clear();
    return true;
  });
}

void Reachability::unreachable(const std::string& context, std::chrono::system_clock::time_point now,
                               std::string reason) {
  update(context, now, [&reason](Held& held, bool fresh) {
    // The first failure says since when; later ones only keep it so.
    if (!fresh && held.state.status == kOffline) return false;
    held.state.status = kOffline;
    held.state.reason = std::move(reason);
    held.state.latencyMs = 0;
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
