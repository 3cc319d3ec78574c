#pragma once
// The port-forward sessions of the engine's lifetime, by id. A stopped
// session stays in the table. The table's lock guards the map only: a walk
// copies the references and releases it before any session's own lock is
// taken, so the two are never held together.

#include <map>
#include <memory>
#include <mutex>
#include <string>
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
    return forwards_.emplace(id, std::move(session)).second;
  }
  std::shared_ptr<portforward::Session> find(const std::string& id) const {
    std::lock_guard lock(mu_);
    auto it = forwards_.find(id);
    return it == forwards_.end() ? nullptr : it->second;
  }
  std::vector<std::shared_ptr<portforward::Session>> all() const {
    std::lock_guard lock(mu_);
    std::vector<std::shared_ptr<portforward::Session>> sessions;
    sessions.reserve(forwards_.size());
    for (const auto& [id, session] : forwards_) sessions.push_back(session);
    return sessions;
  }

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<portforward::Session>> forwards_;
};

}  // namespace lumavane::cluster
