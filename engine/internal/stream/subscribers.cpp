/*
 * Keeps the set of queues under a reader-writer lock, so broadcasts can overlap while adding or
 * removing a queue waits for them.
 */
#include "stream/subscribers.hpp"

#include <mutex>

#include "json/write.hpp"
#include "stream/sse_framing.hpp"

namespace lumavane::stream {

void Subscribers::add(std::shared_ptr<SubscriberQueue> queue) {
  std::unique_lock lock(subMu_);
  // The set compares pointers, so adding the same queue twice still delivers each event once.
  subscribers_.insert(std::move(queue));
}

void Subscribers::remove(const std::shared_ptr<SubscriberQueue>& queue) {
  std::unique_lock lock(subMu_);
  subscribers_.erase(queue);
}

void Subscribers::broadcast(std::string_view method, const boost::json::value& params) {
  std::shared_lock lock(subMu_);
  if (subscribers_.empty()) return;
  // Encoded once for every stream; the JSON writer cannot fail on a value.
  auto message = std::make_shared<const std::string>(event_message(method, json::write(params)));
  // Copies only the pointer: the queues share one immutable string.
  for (const auto& queue : subscribers_) queue->offer(message);
}

}  // namespace lumavane::stream
