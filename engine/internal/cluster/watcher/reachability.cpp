#include "cluster/watcher/reachability.hpp"

namespace lumavane::cluster::watcher {

void Reachability::set_listener(Listener listener) {
  std::lock_guard lock(mu_);
  listener_ = std::move(listener);
}

void Reachability::answered(const std::string& context, std::chrono::system_clock::time_point now,
                            std::int64_t latency_ms) {
  if (context.empty()) return;
  Listener notify;
  ConnectionState changed;
  {
    std::lock_guard lock(mu_);
    auto [it, fresh] = held_.try_emplace(context);
    auto& held = it->second;
    if (latency_ms > 0) held.state.latencyMs = latency_ms;
    if (!fresh && held.state.status == kConnected) return;
    if (!fresh) ++held.recoveries;
    held.state.context = context;
    held.state.status = kConnected;
    held.state.since = now;
    held.state.reason.clear();
    changed = held.state;
    notify = listener_;
  }
  if (notify) notify(changed);
}

void Reachability::unreachable(const std::string& context, std::chrono::system_clock::time_point now,
                               std::string reason) {
  if (context.empty()) return;
  Listener notify;
  ConnectionState changed;
  {
    std::lock_guard lock(mu_);
    auto [it, fresh] = held_.try_emplace(context);
    auto& held = it->second;
    // The first failure says since when; later ones only keep it so.
    if (!fresh && held.state.status == kOffline) return;
    held.state.context = context;
    held.state.status = kOffline;
    held.state.since = now;
    held.state.reason = std::move(reason);
    held.state.latencyMs = 0;
    changed = held.state;
    notify = listener_;
  }
  if (notify) notify(changed);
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
