/*
 * Turns protobuf message bytes straight into a JSON value, guided by a shape that gives each
 * declared field number its descriptor and expected wire type. Writer::message walks one message,
 * `field` decides where a value goes, and `value` decodes a scalar or calls `message` again for a
 * nested one. Before any of that, kube_type takes over the types with a JSON form of their own.
 * Errors leave the walk callbacks through a local status, which is read before the walk's own
 * result. read_message shares the wire type check but leaves the parsing to the protobuf library.
 */
#include "kube/protobuf/json_form.hpp"

#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message_lite.h>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "kube/protobuf/kube_types.hpp"
#include "kube/protobuf/message_shapes.hpp"
#include "kube/protobuf/wire_types.hpp"
#include "kube/util/base64.hpp"

namespace lumavane::kube::pb {

namespace bj = boost::json;
namespace gp = google::protobuf;

namespace {

// Go's zero time, which the server writes as null.
constexpr std::int64_t kZeroTimeSeconds = -62135596800;

Error unreadable(const MessageShape& shape) {
  return Error("invalid protobuf object: not a readable " + shape.type->name());
}

Error cut_short(const gp::FieldDescriptor& f) {
  return Error("invalid protobuf object: the packed field " + std::string(f.full_name()) + " is cut short");
}

// RFC 3339 in UTC as the server writes it; `micros` adds six digits of
// fraction (MicroTime).
std::string utc_text(std::int64_t seconds, std::int64_t nanos, bool micros) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // gmtime_r gives null when the year does not fit its int field; the text is then empty.
  if (!gmtime_r(&t, &tm)) return {};
  char buf[48];
  const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                              tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string out(buf, static_cast<std::size_t>(n));
  if (micros) {
    // Integer division cuts the fraction off without rounding: 123456789 nanoseconds become
    // .123456.
    std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>((nanos / 1000) % 1000000));
    out += buf;
  }
  out += 'Z';
  return out;
}

class Writer {
 public:
  explicit Writer(bj::storage_ptr sp) : sp_(std::move(sp)) {}

  // The value types are messages on the wire too, so they are asked about before an object is
  // begun. Numbers the shape does not know are passed over, and bytes without a declared field
  // give an empty object.
  Result<bj::value> message(std::string_view bytes, const MessageShape& shape) {
    if (auto special = kube_type(bytes, shape)) return std::move(*special);
    bj::object out(sp_);
    Status failed;
    const bool whole = wire::for_each_field(bytes, [&](const wire::Field& f) {
      const auto* e = shape.find(f.number);
      if (!e) return true;
      failed = field(f, *e, out);
      return failed.ok();
    });
    // Comes before `whole`: a failing callback also stops the walk, and the general "not a
    // readable" text would hide which field was at fault.
    if (!failed) return std::move(failed).error();
    if (!whole) return unreadable(shape);
    return bj::value(std::move(out));
  }

 private:
  // Adds one occurrence of a field to `out`. Map entries and repeated values gather in the same
  // slot over several calls, while a later single value replaces an earlier one.
  Status field(const wire::Field& f, const ExpectedField& e, bj::object& out) {
    const auto& d = *e.field;
    if (f.type != e.type) {
      // Protobuf allows a repeated number to arrive packed or one by one, so this is the one
      // mismatch that is accepted.
      if (e.packable && f.type == wire::WireType::length) return packed(f, e, out);
      return wrong_wire_type(e, f.number, f.type);
    }
    if (d.is_map()) return map_entry(f.bytes, *e.inner, out[d.name()]);
    auto v = value(f, e);
    if (!v) return std::move(v).error();
    if (d.is_repeated()) {
      auto& slot = out[d.name()];
      // operator[] has just created the slot as null if this is the first occurrence.
      if (!slot.is_array()) slot = bj::array(sp_);
      slot.get_array().push_back(std::move(*v));
    } else if (e.embedded && v->is_object()) {
      // Moves the members up into the holder, where a member of the same name is overwritten. An
      // embedded value that is not an object takes the branch below and keeps its field's name.
      for (auto& member : v->get_object()) out[member.key()] = std::move(member.value());
    } else {
      out[d.name()] = std::move(*v);
    }
    return {};
  }

  // A repeated number sent packed: its values one after another.
  Status packed(const wire::Field& f, const ExpectedField& e, bj::object& out) {
    // Packed and single occurrences may be mixed in one message; both append to this array. A
    // packed field of no bytes leaves it empty.
    auto& slot = out[e.field->name()];
    if (!slot.is_array()) slot = bj::array(sp_);
    std::size_t pos = 0;
    while (pos < f.bytes.size()) {
      // Each number is dressed up as a field of its own, so that `value` decodes it just like one
      // sent singly.
      wire::Field one{f.number, e.type, 0, {}};
      if (e.type == wire::WireType::varint) {
        if (wire::read_varint(f.bytes, pos, one.value) != wire::Read::done) return cut_short(*e.field);
      } else {
        const std::size_t width = e.type == wire::WireType::fixed64 ? 8 : 4;
        if (f.bytes.size() - pos < width) return cut_short(*e.field);
        for (std::size_t i = 0; i < width; ++i) {
          // Fixed-width numbers are little-endian: the bytes 01 02 00 00 give 0x0201, or 513.
          one.value |= std::uint64_t{static_cast<std::uint8_t>(f.bytes[pos + i])} << (8 * i);
        }
        pos += width;
      }
      auto v = value(one, e);
      if (!v) return std::move(v).error();
      slot.get_array().push_back(std::move(*v));
    }
    return {};
  }

  // Keys of Kubernetes maps are texts.
  Status map_entry(std::string_view bytes, const MessageShape& entry, bj::value& slot) {
    // Each map entry is a small message with the key as field 1 and the value as field 2. The
    // first entry turns the slot into an object; a repeated key keeps the last value, and a
    // missing one counts as the empty text.
    if (!slot.is_object()) slot = bj::object(sp_);
    std::string key;
    bj::value v(sp_);
    Status failed;
    const bool whole = wire::for_each_field(bytes, [&](const wire::Field& f) {
      const auto* e = entry.find(f.number);
      if (!e) return true;
      if (f.type != e->type) {
        failed = wrong_wire_type(*e, f.number, f.type);
        return false;
      }
      if (f.number == 1) {
        key.assign(f.bytes);
        return true;
      }
      auto r = value(f, *e);
      if (!r) {
        failed = std::move(r).error();
        return false;
      }
      v = std::move(*r);
      return true;
    });
    if (!failed) return failed;
    if (!whole) return unreadable(entry);
    // An entry may leave out a value equal to its type's default. For a text that means "", so a
    // label without field 2 does not turn into null.
    if (v.is_null() && entry.find(2) && entry.find(2)->field->type() == gp::FieldDescriptor::TYPE_STRING) v = "";
    slot.get_object()[key] = std::move(v);
    return {};
  }

  // Expects the wire type to be checked already: numbers are read from f.value, texts, bytes and
  // messages from f.bytes.
  Result<bj::value> value(const wire::Field& f, const ExpectedField& e) {
    const auto& d = *e.field;
    const auto u = f.value;
    switch (d.type()) {
      case gp::FieldDescriptor::TYPE_BOOL:
        return bj::value(u != 0, sp_);
      case gp::FieldDescriptor::TYPE_INT32:
      case gp::FieldDescriptor::TYPE_ENUM:
        // A negative int32 travels as a varint extended to 64 bits; keeping the low 32 brings it
        // back, so 0xFFFFFFFFFFFFFFFF becomes -1. Enums are written as their numbers.
        return bj::value(std::int64_t{static_cast<std::int32_t>(u)}, sp_);
      case gp::FieldDescriptor::TYPE_INT64:
        return bj::value(static_cast<std::int64_t>(u), sp_);
      case gp::FieldDescriptor::TYPE_UINT32:
        return bj::value(std::uint64_t{static_cast<std::uint32_t>(u)}, sp_);
      case gp::FieldDescriptor::TYPE_UINT64:
      case gp::FieldDescriptor::TYPE_FIXED64:
        return bj::value(u, sp_);
      case gp::FieldDescriptor::TYPE_SINT32:
      case gp::FieldDescriptor::TYPE_SINT64:
        // Undoes zigzag, where 0, 1, 2, 3 stand for 0, -1, 1, -2. For u = 3 the shift gives 1 and
        // the low bit a mask of all ones, and their xor is -2.
        return bj::value(static_cast<std::int64_t>((u >> 1) ^ (~(u & 1) + 1)), sp_);
      case gp::FieldDescriptor::TYPE_FIXED32:
        return bj::value(std::uint64_t{static_cast<std::uint32_t>(u)}, sp_);
      case gp::FieldDescriptor::TYPE_SFIXED32:
        return bj::value(std::int64_t{static_cast<std::int32_t>(u)}, sp_);
      case gp::FieldDescriptor::TYPE_SFIXED64:
        return bj::value(static_cast<std::int64_t>(u), sp_);
      case gp::FieldDescriptor::TYPE_DOUBLE: {
        double x;
        // Copies the bit pattern, as a numeric conversion would change the value and a pointer
        // cast would break the aliasing rules.
        std::memcpy(&x, &u, sizeof x);
        return bj::value(x, sp_);
      }
      case gp::FieldDescriptor::TYPE_FLOAT: {
        float x;
        const auto bits = static_cast<std::uint32_t>(u);
        std::memcpy(&x, &bits, sizeof x);
        return bj::value(double{x}, sp_);
      }
      case gp::FieldDescriptor::TYPE_STRING:
        return bj::value(bj::string(f.bytes, sp_));
      case gp::FieldDescriptor::TYPE_BYTES:
        return bj::value(bj::string(base64_encode(f.bytes), sp_));
      case gp::FieldDescriptor::TYPE_MESSAGE:
        return message(f.bytes, *e.inner);
      case gp::FieldDescriptor::TYPE_GROUP:
        break;
    }
    return Error("invalid protobuf object: field " + std::string(d.full_name()) + " has no JSON form");
  }

  // The JSON form of Kubernetes' own value types, by message name; nothing
  // for any other message.
  std::optional<Result<bj::value>> kube_type(std::string_view bytes, const MessageShape& shape) {
    // An empty optional sends `message` on to its ordinary walk; a filled one is final, be it a
    // value or an error.
    if (shape.value_type == ValueType::none) return std::nullopt;
    const bool time = shape.value_type == ValueType::time || shape.value_type == ValueType::micro_time;
    // Each of them is numbers and one text, by field number.
    std::array<std::uint64_t, 4> number{};
    // Tells a zero that was sent from a field that was not.
    std::array<bool, 4> set{};
    std::string_view text;
    Status failed;
    const bool whole = wire::for_each_field(bytes, [&](const wire::Field& f) {
      const auto* e = shape.find(f.number);
      if (!e) return true;
      if (f.type != e->type) {
        failed = wrong_wire_type(*e, f.number, f.type);
        return false;
      }
      if (f.number < number.size()) {
        number[f.number] = f.value;
        set[f.number] = true;
      }
      // Taken by wire type, since the number differs between the types: the text of an IntOrString
      // is field 3, that of a Quantity field 1.
      if (f.type == wire::WireType::length) text = f.bytes;
      return true;
    });
    if (!failed) return Result<bj::value>(std::move(failed).error());
    if (!whole) return Result<bj::value>(unreadable(shape));
    if (time) {
      const auto seconds = static_cast<std::int64_t>(number[1]);
      // A time with neither field is null, but seconds sent as 0 are a real time,
      // 1970-01-01T00:00:00Z.
      if ((!set[1] && !set[2]) || seconds == kZeroTimeSeconds) return Result<bj::value>(bj::value(nullptr, sp_));
      const auto nanos = std::int64_t{static_cast<std::int32_t>(number[2])};
      return Result<bj::value>(
          bj::value(bj::string(utc_text(seconds, nanos, shape.value_type == ValueType::micro_time), sp_)));
    }
    // IntOrString: type 1 is a text, 0 (or none) a number.
    if (shape.value_type == ValueType::int_or_string && number[1] != 1) {
      return Result<bj::value>(bj::value(std::int64_t{static_cast<std::int32_t>(number[2])}, sp_));
    }
    return Result<bj::value>(bj::value(bj::string(text, sp_)));
  }

  // Shared by the whole tree: Boost.JSON moves a value into its holder cheaply only if both use
  // the same storage, and copies it otherwise.
  bj::storage_ptr sp_;
};

// Null when the type has no descriptor; both callers turn that into an error before using the
// shape.
const MessageShape* shape_for(const gp::MessageLite& type) {
  const auto* descriptor = kube_type_of(type);
  return descriptor ? &shape_of(*descriptor) : nullptr;
}

Error not_a_kube_type(const gp::MessageLite& type) {
  return Error("invalid protobuf object: " + type.GetTypeName() + " has no descriptor");
}

}  // namespace

// `type` serves only to find the shape and its contents are not read, so a default instance will
// do.
Result<bj::value> json_form(std::string_view bytes, const gp::MessageLite& type, bj::storage_ptr sp) {
  const auto* shape = shape_for(type);
  if (!shape) return not_a_kube_type(type);
  return Writer(std::move(sp)).message(bytes, *shape);
}

Status check_wire_types(std::string_view bytes, const gp::MessageLite& type) {
  const auto* shape = shape_for(type);
  if (!shape) return not_a_kube_type(type);
  return check_wire_types(bytes, *shape);
}

// A wrong wire type is reported before the parse begins, so `into` is then left as it was.
Status read_message(std::string_view bytes, gp::MessageLite& into) {
  // The tags are checked before the parse, which would set a field of the
  // wrong wire type aside without a word.
  if (auto s = check_wire_types(bytes, into); !s) return s;
  if (!into.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    return Error("invalid protobuf object: not a readable " + into.GetTypeName());
  }
  return {};
}

}  // namespace lumavane::kube::pb
