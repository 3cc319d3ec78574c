#pragma once
// An open watch: events are read off the connection as they come.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "errors/result.hpp"
#include "kube/rest/watch_framing.hpp"
#include "kube/transport/request.hpp"

namespace lumavane::kube {

class WatchStream {
 public:
  WatchStream(Reply reply, std::string description);
  WatchStream(WatchStream&&) noexcept;
  WatchStream& operator=(WatchStream&&) noexcept;
  ~WatchStream();

  // The next event, or nothing once the server ended the watch. "ERROR"
  // events come back like the others (see watch_event_error); the server ends
  // the stream after one. Reading stops when the watch's call context ends.
  boost::asio::awaitable<Result<std::optional<WatchEvent>>> async_next();

 private:
  Reply reply_;
  std::string description_;
  WatchFramer framer_;
  std::vector<char> buffer_;
  bool ended_ = false;
};

}  // namespace lumavane::kube
