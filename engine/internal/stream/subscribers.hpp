#pragma once
// The open notification streams and the broadcast to them.

#include <memory>
#include <shared_mutex>
#include <string_view>
#include <unordered_set>

#include <boost/json/value.hpp>

#include "stream/subscriber_queue.hpp"

namespace lumavane::stream {

class Subscribers {
 public:
  void add(std::shared_ptr<SubscriberQueue> queue);
  void remove(const std::shared_ptr<SubscriberQueue>& queue);

  // Offers one event to every open stream without waiting; a full queue
  // drops it for that stream only. Encodes nothing when nobody listens.
  void broadcast(std::string_view method, const boost::json::value& params);

 private:
  std::shared_mutex subMu_;
  std::unordered_set<std::shared_ptr<SubscriberQueue>> subscribers_;
};

}  // namespace lumavane::stream
