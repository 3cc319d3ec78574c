#include "kube/protobuf/list_reader.hpp"

#include "kube/protobuf/envelope.hpp"
#include "kube/protobuf/wire.hpp"

namespace lumavane::kube::pb {

namespace {

Error bad(std::string text) { return Error("invalid protobuf list: " + std::move(text)); }

Error wrong_type(std::string_view where, std::uint32_t number, wire::WireType type) {
  return bad(std::string(where) + " field " + std::to_string(number) + " has wire type " +
             std::string(wire::wire_type_name(type)));
}

}  // namespace

ListReader::ListReader(ItemFn on_item, std::size_t max_item) : on_item_(std::move(on_item)), max_item_(max_item) {}

Status ListReader::write(std::string_view bytes) {
  // Drop what was read once it is most of the buffer.
  if (pos_ > 0 && pos_ * 2 >= buffer_.size()) {
    buffer_.erase(0, pos_);
    offset_ += pos_;
    pos_ = 0;
  }
  buffer_.append(bytes);
  for (bool progressed = true; progressed;) {
    progressed = false;
    if (auto s = step(progressed); !s) return s;
  }
  if (buffer_.size() - pos_ > max_item_) {
    return bad("an item is larger than " + std::to_string(max_item_) + " bytes");
  }
  return {};
}

Status ListReader::step(bool& progressed) {
  switch (stage_) {
    case Stage::magic:
      if (buffer_.size() - pos_ < kEnvelopeMagic.size()) return {};
      if (std::string_view(buffer_).substr(pos_, kEnvelopeMagic.size()) != kEnvelopeMagic) {
        return bad("no envelope");
      }
      pos_ += kEnvelopeMagic.size();
      stage_ = Stage::envelope;
      progressed = true;
      return {};
    case Stage::envelope:
      return read_envelope_field(progressed);
    case Stage::list:
      return read_list_field(progressed);
  }
  return {};
}

Status ListReader::read_envelope_field(bool& progressed) {
  const std::string_view bytes(buffer_);
  if (pos_ == bytes.size()) return {};
  std::size_t at = pos_;
  std::uint32_t number = 0;
  wire::WireType type{};
  auto r = wire::read_tag(bytes, at, number, type);
  if (r == wire::Read::more) return {};
  if (r == wire::Read::bad) return bad("malformed envelope");
  if (number <= 4 && type != wire::WireType::length) return wrong_type("envelope", number, type);
  if (number == 2) {
    // The list itself: entered, not waited for whole.
    if (has_list_) return bad("the envelope holds two objects");
    std::uint64_t length = 0;
    r = wire::read_varint(bytes, at, length);
    if (r == wire::Read::more) return {};
    if (r == wire::Read::bad) return bad("malformed envelope");
    pos_ = at;
    list_end_ = absolute(at) + static_cast<std::size_t>(length);
    stage_ = Stage::list;
    has_list_ = true;
    progressed = true;
    return {};
  }
  wire::Field f;
  at = pos_;
  r = wire::read_field(bytes, at, f);
  if (r == wire::Read::more) return {};
  if (r == wire::Read::bad) return bad("malformed envelope");
  pos_ = at;
  progressed = true;
  if (number == 1) {
    Envelope type_meta;
    if (auto s = read_type_meta(f.bytes, type_meta); !s) return s;
    api_version_ = std::move(type_meta.api_version);
    kind_ = std::move(type_meta.kind);
    return {};
  }
  if (number == 3 || number == 4) return check_envelope_field(number, f.bytes);
  return {};
}

Status ListReader::read_list_field(bool& progressed) {
  const std::size_t here = absolute(pos_);
  if (here == list_end_) {
    stage_ = Stage::envelope;
    progressed = true;
    return {};
  }
  // Only the list's own bytes: a field reaching past them is malformed.
  const std::size_t available = std::min(buffer_.size(), list_end_ - offset_);
  const std::string_view bytes(buffer_.data(), available);
  const bool whole_list_in = available < buffer_.size() || absolute(buffer_.size()) == list_end_;
  wire::Field f;
  std::size_t at = pos_;
  auto r = wire::read_field(bytes, at, f);
  if (r == wire::Read::more) return whole_list_in ? bad("a field runs past the end of the list") : Status{};
  if (r == wire::Read::bad) return bad("malformed list");
  if ((f.number == 1 || f.number == 2) && f.type != wire::WireType::length) {
    return wrong_type("list", f.number, f.type);
  }
  pos_ = at;
  progressed = true;
  if (f.number == 1) return read_list_meta(f.bytes);
  if (f.number == 2) {
    if (f.bytes.size() > max_item_) return bad("an item is larger than " + std::to_string(max_item_) + " bytes");
    ++items_;
    on_item_(f.bytes);
  }
  return {};
}

Status ListReader::read_list_meta(std::string_view message) {
  Error why("malformed list metadata");
  bool typed = true;
  const bool ok = wire::for_each_field(message, [&](const wire::Field& f) {
    if (f.number != 2 && f.number != 3) return true;
    if (f.type != wire::WireType::length) {
      why = wrong_type("list metadata", f.number, f.type);
      typed = false;
      return false;
    }
    (f.number == 2 ? resource_version_ : continue_) = std::string(f.bytes);
    return true;
  });
  if (!ok) return typed ? bad("malformed list metadata") : why;
  return {};
}

Status ListReader::finish() {
  if (stage_ == Stage::magic) return bad(buffer_.empty() ? "the answer is empty" : "no envelope");
  if (stage_ == Stage::list) return bad("the answer ended inside the list");
  if (pos_ < buffer_.size()) return bad("the answer ended inside a field");
  if (!has_list_) return bad("the envelope holds no object");
  return {};
}

}  // namespace lumavane::kube::pb
