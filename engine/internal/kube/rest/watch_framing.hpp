#pragma once
// Framing of a JSON watch stream: one event per line. Sans-io: bytes go in
// as they arrive, whole frames come out; nothing here touches a socket.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "errors/result.hpp"

namespace lumavane::kube {

// The first complete frame in `bytes` (a line without its "\n" or "\r\n";
// blank lines are skipped) and how many bytes it used, or nothing while the
// line is unfinished.
struct Frame {
  std::string_view text;
  std::size_t consumed = 0;
};
std::optional<Frame> next_frame(std::string_view bytes);

class WatchFramer {
 public:
  explicit WatchFramer(std::size_t max_frame = 64 * 1024 * 1024) : max_frame_(max_frame) {}

  void feed(std::string_view bytes);
  // The next whole frame, valid until the next call; nothing when more bytes
  // are needed. Fails once an unfinished frame grows past the limit.
  Result<std::optional<std::string_view>> next();
  // Bytes of an unfinished frame (a stream ending here ended inside an event).
  std::size_t pending() const;

 private:
  std::size_t max_frame_;
  std::string buffer_;
  std::size_t start_ = 0;  // first byte not yet handed out
  std::size_t scan_ = 0;   // where the search for the next "\n" resumes
};

// One event in either encoding. A JSON event holds its object; a protobuf
// event holds the object's message bytes in `protobuf` (an "ERROR" event's
// Status is turned into its JSON form in `object`, so both read alike).
struct WatchEvent {
  std::string type;  // "ADDED", "MODIFIED", "DELETED", "BOOKMARK" or "ERROR"
  boost::json::value object;
  std::string kind;  // the object's kind, in both encodings
  std::string protobuf;
};

// Decodes one frame; an unknown type or a frame without an object fails.
Result<WatchEvent> decode_watch_event(std::string_view frame);

// The error an "ERROR" event reports (its object is a Status).
Error watch_event_error(const WatchEvent& event);

}  // namespace lumavane::kube
