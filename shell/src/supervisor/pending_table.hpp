#pragma once
// Requests waiting for their reply, by id key. Strand-confined.

#include "protocol.hpp"
#include "waker.hpp"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace lumavane::supervisor {

// One-shot reply slot: completed once, or cancelled; the waiter sleeps on its
// waker, whose deadline is the request's.
class ReplySlot {
 public:
  ReplySlot(Strand strand, Waker::Clock::time_point deadline) : waker_(strand, deadline) {}

  void complete(RpcReply reply) {
    reply_ = std::move(reply);
    waker_.wake();
  }
  void cancel() {
    cancelled_ = true;
    waker_.wake();
  }

  // True once completed or cancelled; false at the deadline.
  Task<bool> async_wait() { return waker_.async_wait(); }
  // The reply itself, for its one waiter.
  RpcReply take_reply() { return std::move(*reply_); }
  bool cancelled() const { return cancelled_; }

 private:
  Waker waker_;
  std::optional<RpcReply> reply_;
  bool cancelled_ = false;
};

class PendingTable {
 public:
  // A slot already under `key` is cancelled and replaced.
  void insert(const std::string& key, std::shared_ptr<ReplySlot> slot);
  // Removes and returns the slot under `key`, if any.
  std::shared_ptr<ReplySlot> take(const std::string& key);
  // Removes `key` only while it still holds `slot`.
  void remove(const std::string& key, const std::shared_ptr<ReplySlot>& slot);
  std::vector<std::shared_ptr<ReplySlot>> take_all();
  std::size_t size() const { return entries_.size(); }

 private:
  std::unordered_map<std::string, std::shared_ptr<ReplySlot>> entries_;
};

}  // namespace lumavane::supervisor
