#pragma once
// An open watch: events are read off the connection as they come, as JSON
// lines or as protobuf frames, whichever the server answered with.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "errors/result.hpp"
#include "kube/protobuf/watch_frames.hpp"
#include "kube/rest/watch_framing.hpp"
#include "kube/transport/request.hpp"

namespace lumavane::kube {

// How long a watch that asked for bookmarks may bring nothing at all.
inline constexpr std::chrono::seconds kBookmarkSilence{90};

class WatchStream {
 public:
  // The encoding follows the answer's Content-Type.
  WatchStream(Reply reply, std::string description);
  WatchStream(WatchStream&&) noexcept;
  WatchStream& operator=(WatchStream&&) noexcept;
  ~WatchStream();

  bool is_protobuf() const { return protobuf_; }

  // The next event, or nothing once the server ended the watch. "ERROR"
  // events come back like the others (see watch_event_error); the server ends
  // the stream after one. Reading stops when the watch's call context ends.
  boost::asio::awaitable<Result<std::optional<WatchEvent>>> async_next();

 private:
  Result<std::optional<WatchEvent>> next_buffered();

  Reply reply_;
  std::string description_;
  bool protobuf_ = false;
  WatchFramer framer_;
  pb::FrameReader frames_;
  std::vector<char> buffer_;
  bool ended_ = false;
};

// An event of a protobuf watch frame; an "ERROR" event's Status becomes its
// JSON object.
Result<WatchEvent> watch_event_from_frame(pb::WatchFrame frame);

}  // namespace lumavane::kube
