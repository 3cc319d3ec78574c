/*
 * Unwraps the outer layer of a protobuf answer: checks the magic, walks the fields behind it and
 * returns the type with a view of the object's bytes. That view points into the caller's buffer,
 * which must outlive the result. A field callback can only stop the walk, so its error is kept in
 * a local and returned ahead of the general "malformed" one.
 */
#include "kube/protobuf/envelope.hpp"

#include <cctype>

#include "kube/protobuf/wire.hpp"

namespace lumavane::kube::pb {

namespace {

Error bad(std::string text) { return Error("invalid protobuf answer: " + std::move(text)); }

std::string wrong_type(std::string_view where, const wire::Field& f) {
  return std::string(where) + " field " + std::to_string(f.number) + " has wire type " +
         std::string(wire::wire_type_name(f.type));
}

}  // namespace

// Cuts the parameters at the first ';' (without one, npos keeps the whole text), trims blanks and
// ignores case. Only the input is lowered, so the constant must stay in lower case.
bool is_protobuf_media_type(std::string_view content_type) {
  auto semi = content_type.find(';');
  auto type = content_type.substr(0, semi);
  while (!type.empty() && std::isspace(static_cast<unsigned char>(type.back()))) type.remove_suffix(1);
  while (!type.empty() && std::isspace(static_cast<unsigned char>(type.front()))) type.remove_prefix(1);
  if (type.size() != kProtobufMediaType.size()) return false;
  for (std::size_t i = 0; i < type.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(type[i])) != kProtobufMediaType[i]) return false;
  }
  return true;
}

Status read_type_meta(std::string_view message, Envelope& into) {
  std::string why;
  const bool ok = wire::for_each_field(message, [&](const wire::Field& f) {
    if (f.number != 1 && f.number != 2) return true;
    if (f.type != wire::WireType::length) {
      why = wrong_type("type meta", f);
      return false;
    }
    (f.number == 1 ? into.api_version : into.kind) = std::string(f.bytes);
    return true;
  });
  if (!ok) return bad(why.empty() ? "malformed type meta" : why);
  return {};
}

Status check_envelope_field(std::uint32_t number, std::string_view value) {
  if (number == 3 && !value.empty()) return bad("content encoding \"" + std::string(value) + "\" is not supported");
  if (number == 4 && !value.empty() && !is_protobuf_media_type(value)) {
    return bad("the envelope holds \"" + std::string(value) + "\", not protobuf");
  }
  return {};
}

Result<Envelope> open_envelope(std::string_view bytes) {
  if (bytes.substr(0, kEnvelopeMagic.size()) != kEnvelopeMagic) return bad("no envelope");
  Envelope out;
  bool has_raw = false;
  Status status;
  const bool ok = wire::for_each_field(bytes.substr(kEnvelopeMagic.size()), [&](const wire::Field& f) {
    if (f.number > 4) return true;
    if (f.type != wire::WireType::length) {
      status = bad(wrong_type("envelope", f));
      return false;
    }
    if (f.number == 1) {
      status = read_type_meta(f.bytes, out);
    } else if (f.number == 2) {
      out.raw = f.bytes;
      // Presence is tracked apart from the bytes, because an object with no fields set has an
      // empty message.
      has_raw = true;
    } else {
      status = check_envelope_field(f.number, f.bytes);
    }
    return static_cast<bool>(status);
  });
  // Looked at before `ok`, since a rejected field also ends the walk early and its message says
  // more.
  if (!status) return std::move(status).error();
  if (!ok) return bad("malformed envelope");
  if (!has_raw) return bad("the envelope holds no object");
  return out;
}

}  // namespace lumavane::kube::pb
