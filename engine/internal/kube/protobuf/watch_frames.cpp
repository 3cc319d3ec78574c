#include "kube/protobuf/watch_frames.hpp"

#include "kube/protobuf/envelope.hpp"
#include "kube/protobuf/wire.hpp"

namespace lumavane::kube::pb {

namespace {

constexpr std::size_t kLengthBytes = 4;

Error bad(std::string text) { return Error("invalid protobuf watch event: " + std::move(text)); }

bool known_type(std::string_view t) {
  return t == "ADDED" || t == "MODIFIED" || t == "DELETED" || t == "BOOKMARK" || t == "ERROR";
}

}  // namespace

void FrameReader::feed(std::string_view bytes) {
  if (start_ > 0 && start_ * 2 >= buffer_.size()) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(bytes);
}

Result<std::optional<std::string_view>> FrameReader::next() {
  if (pending() < kLengthBytes) return std::optional<std::string_view>();
  std::size_t length = 0;
  for (std::size_t i = 0; i < kLengthBytes; ++i) {
    length = (length << 8) | static_cast<std::uint8_t>(buffer_[start_ + i]);
  }
  if (length > max_frame_) {
    return bad("a frame of " + std::to_string(length) + " bytes is larger than " + std::to_string(max_frame_));
  }
  if (pending() - kLengthBytes < length) return std::optional<std::string_view>();
  std::string_view frame(buffer_.data() + start_ + kLengthBytes, length);
  start_ += kLengthBytes + length;
  return std::optional<std::string_view>(frame);
}

Result<WatchFrame> decode_watch_frame(std::string_view frame) {
  WatchFrame out;
  std::string_view object;
  bool has_type = false;
  bool has_object = false;
  std::string why;
  const bool ok = wire::for_each_field(frame, [&](const wire::Field& f) {
    if (f.number != 1 && f.number != 2) return true;
    if (f.type != wire::WireType::length) {
      why = "field " + std::to_string(f.number) + " has wire type " + std::string(wire::wire_type_name(f.type));
      return false;
    }
    if (f.number == 1) {
      out.type = std::string(f.bytes);
      has_type = true;
      return true;
    }
    // The object is a RawExtension: its field 1 holds the enveloped bytes.
    has_object = true;
    return wire::for_each_field(f.bytes, [&](const wire::Field& raw) {
      if (raw.number != 1) return true;
      if (raw.type != wire::WireType::length) {
        why = "the object has wire type " + std::string(wire::wire_type_name(raw.type));
        return false;
      }
      object = raw.bytes;
      return true;
    });
  });
  if (!ok) return bad(why.empty() ? "malformed frame" : why);
  if (!has_type) return bad("no type");
  if (!known_type(out.type)) return bad("unknown type \"" + out.type + "\"");
  if (!has_object || object.empty()) return bad("no object");
  auto envelope = open_envelope(object);
  if (!envelope) return Error::wrap(std::move(envelope).error(), "invalid protobuf watch event");
  out.api_version = std::move(envelope->api_version);
  out.kind = std::move(envelope->kind);
  out.raw = std::string(envelope->raw);
  return out;
}

}  // namespace lumavane::kube::pb
