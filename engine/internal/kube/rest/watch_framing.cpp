/*
 * Cuts a byte stream into lines and turns each line into a watch event. WatchFramer keeps the
 * bytes between calls: feed appends, and next is called until it yields nothing, before more bytes
 * are fed. A frame then goes through decode_watch_event, and an event of type "ERROR" can be
 * handed to watch_event_error.
 */
#include "kube/rest/watch_framing.hpp"

#include <boost/json/parse.hpp>

#include "json/write.hpp"
#include "kube/rest/api_status.hpp"
#include "kube/rest/json_body.hpp"
#include "kube/rest/kube_errc.hpp"

namespace lumavane::kube {

namespace bj = boost::json;

namespace {

bool blank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

std::string_view trim_cr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

Error bad_event(std::string text) { return Error::from_code(KubeErrc::invalid_response, std::move(text)); }

}  // namespace

std::optional<Frame> next_frame(std::string_view bytes) {
  std::size_t pos = 0;
  for (;;) {
    auto nl = bytes.find('\n', pos);
    if (nl == std::string_view::npos) return std::nullopt;
    auto line = bytes.substr(pos, nl - pos);
    pos = nl + 1;
    if (!blank(line)) return Frame{trim_cr(line), pos};
  }
}

void WatchFramer::feed(std::string_view bytes) {
  // Drop what was handed out once it is most of the buffer.
  if (start_ > 0 && start_ * 2 >= buffer_.size()) {
    // Waiting until at least half is used keeps the moving of bytes cheap: with 100 bytes
    // buffered, a start_ of 30 moves nothing, while 50 shifts the other 50 down. Frames from
    // next() point into this buffer, so they must be used or copied before feeding again.
    buffer_.erase(0, start_);
    // scan_ is never behind start_, so this cannot wrap below zero.
    scan_ -= start_;
    start_ = 0;
  }
  buffer_.append(bytes);
}

Result<std::optional<std::string_view>> WatchFramer::next() {
  for (;;) {
    auto nl = buffer_.find('\n', scan_);
    if (nl == std::string::npos) {
      // Everything up to here has no newline, so a line that arrives in many pieces is not
      // searched again from its start.
      scan_ = buffer_.size();
      if (buffer_.size() - start_ > max_frame_) {
        return bad_event("watch event larger than " + std::to_string(max_frame_) + " bytes");
      }
      return std::optional<std::string_view>();
    }
    std::string_view line(buffer_.data() + start_, nl - start_);
    start_ = scan_ = nl + 1;
    // start_ has already moved past this line, so a later call goes on after it. An unfinished
    // line over the limit stays buffered instead, and next() keeps failing.
    if (line.size() > max_frame_) return bad_event("watch event larger than " + std::to_string(max_frame_) + " bytes");
    if (!blank(line)) return std::optional<std::string_view>(trim_cr(line));
  }
}

std::size_t WatchFramer::pending() const {
  std::string_view rest(buffer_.data() + start_, buffer_.size() - start_);
  // A tail of only spaces, tabs or "\r" counts as zero, so it is not taken for a cut-off event.
  return blank(rest) ? 0 : rest.size();
}

Result<WatchEvent> decode_watch_event(std::string_view frame) {
  boost::system::error_code ec;
  bj::value v = bj::parse(frame, ec, {}, kube_parse_options());
  if (ec) return bad_event("invalid watch event: " + ec.message());
  auto* obj = v.if_object();
  if (!obj) return bad_event("invalid watch event: not a JSON object");
  auto* type = obj->if_contains("type");
  if (!type || !type->is_string()) return bad_event("invalid watch event: no type");
  std::string_view t = type->get_string();
  if (t != "ADDED" && t != "MODIFIED" && t != "DELETED" && t != "BOOKMARK" && t != "ERROR") {
    return bad_event("invalid watch event type \"" + std::string(t) + "\"");
  }
  auto* object = obj->if_contains("object");
  if (!object || !object->is_object()) return bad_event("invalid watch event: no object");
  std::string kind;
  if (const auto* k = object->get_object().if_contains("kind"); k && k->is_string()) kind = k->get_string();
  // The kind was copied out above because this move empties the object it came from.
  return WatchEvent{std::string(t), std::move(*object), std::move(kind), {}};
}

Error watch_event_error(const WatchEvent& event) {
  unsigned code = 500;
  if (auto* obj = event.object.if_object()) {
    // A code that is missing, not an integer, zero or negative leaves the 500 in place.
    if (auto* c = obj->if_contains("code"); c && c->is_int64() && c->get_int64() > 0) {
      code = static_cast<unsigned>(c->get_int64());
    }
  }
  return api_error(code, json::write(event.object));
}

}  // namespace lumavane::kube
