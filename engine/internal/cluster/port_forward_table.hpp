#pragma once
// The port-forward sessions of the engine, by id. A stopped session stays in
// the table until newer stopped ones push it out. The table's lock guards the
// map only: a walk copies the references and releases it before any
// session's own lock is taken, so the two are never held together.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace lumavane::cluster {

namespace portforward {
class Session;
}

class PortForwardTable {
 public:
  // Stores the session unless its id is taken; false then, and the live
  // session under that id is left alone.
  bool insert(const std::string& id, std::shared_ptr<portforward::Session> session) {
    std::lock_guard lock(mu_);
    return forwards_.emplace(id, Entry{next_++, std::move(session)}).second;
  }
  std::shared_ptr<portforward::Session> find(const std::string& id) const {
    std::lock_guard lock(mu_);
    auto it = forwards_.find(id);
    return it == forwards_.end() ? nullptr : it->second.session;
  }
  std::vector<std::shared_ptr<portforward::Session>> all() const {
    std::lock_guard lock(mu_);
    std::vector<std::shared_ptr<portforward::Session>> sessions;
    sessions.reserve(forwards_.size());
    for (const auto& [id, entry] : forwards_) sessions.push_back(entry.session);
    return sessions;
  }

  // Drops the sessions for which `stopped` holds, all but the `keep` started
  // last. `stopped` runs without the table's lock.
  template <class Stopped>
  void forget_stopped(std::size_t keep, Stopped stopped) {
    std::vector<std::tuple<std::uint64_t, std::string, std::shared_ptr<portforward::Session>>> ended;
    {
      std::lock_guard lock(mu_);
      for (const auto& [id, entry] : forwards_) ended.emplace_back(entry.order, id, entry.session);
    }
    std::erase_if(ended, [&](const auto& e) { return !stopped(*std::get<2>(e)); });
    if (ended.size() <= keep) return;
    std::sort(ended.begin(), ended.end(), [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
    ended.resize(ended.size() - keep);
    std::lock_guard lock(mu_);
    for (const auto& e : ended) forwards_.erase(std::get<1>(e));
  }

 private:
  struct Entry {
    std::uint64_t order;
    std::shared_ptr<portforward::Session> session;
  };
  mutable std::mutex mu_;
  std::map<std::string, Entry> forwards_;
  std::uint64_t next_ = 0;
};

}  // namespace lumavane::cluster
