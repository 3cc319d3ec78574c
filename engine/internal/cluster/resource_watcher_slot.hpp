#pragma once
// The engine's start-up keeps the resource watcher in a slot that is empty
// until the watcher exists; the contexts module's switch observer reads it
// on every successful switch to move the watches to the new context.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "calls/call_context.hpp"

namespace lumavane::cluster {

// What the switch observer needs of the resource watcher.
class ContextFollower {
 public:
  virtual ~ContextFollower() = default;
  // Stops the running watches and, for a non-empty name, starts those of
  // that context on a background context of the watcher's own.
  virtual void SwitchContext(const CallContext& ctx, const std::string& name) = 0;
};

class ResourceWatcherSlot {
 public:
  void put(std::shared_ptr<ContextFollower> watcher) {
    std::lock_guard lock(mu_);
    watcher_ = std::move(watcher);
  }
  std::shared_ptr<ContextFollower> get() const {
    std::lock_guard lock(mu_);
    return watcher_;
  }

 private:
  mutable std::mutex mu_;
  std::shared_ptr<ContextFollower> watcher_;
};

// Returns the slot's content, nothing while it is empty.
using ResourceWatcherGetter = std::function<std::shared_ptr<ContextFollower>()>;

}  // namespace lumavane::cluster
