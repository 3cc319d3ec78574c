#pragma once
// A protobuf watch stream: frames of a four-byte big-endian length and a
// WatchEvent message, whose object is an envelope of its own. Sans-io.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "errors/result.hpp"

namespace lumavane::kube::pb {

class FrameReader {
 public:
  explicit FrameReader(std::size_t max_frame = 64u * 1024 * 1024) : max_frame_(max_frame) {}

  void feed(std::string_view bytes);
  // The next whole frame, valid until the next call; nothing while more bytes
  // are needed. Fails for a frame announced larger than the limit.
  Result<std::optional<std::string_view>> next();
  // Bytes of an unfinished frame (a stream ending here ended inside an event).
  std::size_t pending() const { return buffer_.size() - start_; }

 private:
  std::size_t max_frame_;
  std::string buffer_;
  std::size_t start_ = 0;
};

struct WatchFrame {
  std::string type;  // "ADDED", "MODIFIED", "DELETED", "BOOKMARK" or "ERROR"
  std::string api_version;
  std::string kind;
  std::string raw;  // the object's message
};

// Decodes one frame; an unknown type, a missing object or an object without
// its envelope fails.
Result<WatchFrame> decode_watch_frame(std::string_view frame);

}  // namespace lumavane::kube::pb
