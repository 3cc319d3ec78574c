#include "kube/protobuf/json_form.hpp"

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "kube/protobuf/meta.pb.h"
#include "kube/util/base64.hpp"

namespace lumavane::kube::pb {

namespace bj = boost::json;
namespace gp = google::protobuf;

namespace {

// Go's zero time, which the server writes as null.
constexpr std::int64_t kZeroTimeSeconds = -62135596800;

std::string_view unknown_type_name(gp::UnknownField::Type type) {
  switch (type) {
    case gp::UnknownField::TYPE_VARINT:
      return "varint";
    case gp::UnknownField::TYPE_FIXED32:
      return "fixed32";
    case gp::UnknownField::TYPE_FIXED64:
      return "fixed64";
    case gp::UnknownField::TYPE_LENGTH_DELIMITED:
      return "length-delimited";
    case gp::UnknownField::TYPE_GROUP:
      return "group";
  }
  return "unknown";
}

// A field the message declares that the parser set aside: its wire type
// was not the declared one.
Status declared_unknowns(const gp::Message& m) {
  const auto& unknown = m.GetReflection()->GetUnknownFields(m);
  const auto* descriptor = m.GetDescriptor();
  for (int i = 0; i < unknown.field_count(); ++i) {
    const auto& u = unknown.field(i);
    if (const auto* declared = descriptor->FindFieldByNumber(u.number())) {
      return Error("invalid protobuf object: field " + std::string(declared->full_name()) + " (" +
                   std::to_string(u.number()) + ") has wire type " + std::string(unknown_type_name(u.type())));
    }
  }
  return {};
}

// RFC 3339 in UTC as the server writes it; `micros` adds six digits of
// fraction (MicroTime).
std::string utc_text(std::int64_t seconds, std::int32_t nanos, bool micros) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (!gmtime_r(&t, &tm)) return {};
  char buf[48];
  const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                              tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string out(buf, static_cast<std::size_t>(n));
  if (micros) {
    std::snprintf(buf, sizeof buf, ".%06d", (nanos / 1000) % 1000000);
    out += buf;
  }
  out += 'Z';
  return out;
}

class Writer {
 public:
  explicit Writer(bj::storage_ptr sp) : sp_(std::move(sp)) {}

  // Every message is visited, whether or not it is written.
  Status check(const gp::Message& m) {
    if (auto s = declared_unknowns(m); !s) return s;
    const auto* r = m.GetReflection();
    const auto* d = m.GetDescriptor();
    for (int i = 0; i < d->field_count(); ++i) {
      const auto* f = d->field(i);
      if (f->cpp_type() != gp::FieldDescriptor::CPPTYPE_MESSAGE) continue;
      if (f->is_repeated()) {
        for (int k = 0, n = r->FieldSize(m, f); k < n; ++k) {
          if (auto s = check(r->GetRepeatedMessage(m, f, k)); !s) return s;
        }
      } else if (r->HasField(m, f)) {
        if (auto s = check(r->GetMessage(m, f)); !s) return s;
      }
    }
    return {};
  }

  Result<bj::value> message(const gp::Message& m) {
    if (auto s = declared_unknowns(m); !s) return std::move(s).error();
    if (auto special = kube_type(m)) return std::move(*special);
    const auto* r = m.GetReflection();
    const auto* d = m.GetDescriptor();
    bj::object out(sp_);
    for (int i = 0; i < d->field_count(); ++i) {
      const auto* f = d->field(i);
      if (f->is_map()) {
        if (r->FieldSize(m, f) == 0) continue;
        auto v = map(m, f);
        if (!v) return std::move(v).error();
        out.emplace(f->name(), std::move(*v));
      } else if (f->is_repeated()) {
        const int n = r->FieldSize(m, f);
        if (n == 0) continue;
        bj::array items(sp_);
        items.reserve(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) {
          auto v = element(m, f, k);
          if (!v) return std::move(v).error();
          items.push_back(std::move(*v));
        }
        out.emplace(f->name(), std::move(items));
      } else if (r->HasField(m, f)) {
        auto v = element(m, f, -1);
        if (!v) return std::move(v).error();
        if (f->options().GetExtension(embedded) && v->is_object()) {
          for (auto& member : v->get_object()) out.emplace(member.key(), std::move(member.value()));
        } else {
          out.emplace(f->name(), std::move(*v));
        }
      }
    }
    return bj::value(std::move(out));
  }

 private:
  // One value of `f`: the single one (index -1) or the index'th.
  Result<bj::value> element(const gp::Message& m, const gp::FieldDescriptor* f, int index) {
    const auto* r = m.GetReflection();
    const bool one = index < 0;
    switch (f->cpp_type()) {
      case gp::FieldDescriptor::CPPTYPE_INT32:
        return bj::value(one ? r->GetInt32(m, f) : r->GetRepeatedInt32(m, f, index), sp_);
      case gp::FieldDescriptor::CPPTYPE_INT64:
        return bj::value(one ? r->GetInt64(m, f) : r->GetRepeatedInt64(m, f, index), sp_);
      case gp::FieldDescriptor::CPPTYPE_UINT32:
        return bj::value(one ? r->GetUInt32(m, f) : r->GetRepeatedUInt32(m, f, index), sp_);
      case gp::FieldDescriptor::CPPTYPE_UINT64:
        return bj::value(one ? r->GetUInt64(m, f) : r->GetRepeatedUInt64(m, f, index), sp_);
      case gp::FieldDescriptor::CPPTYPE_DOUBLE:
        return bj::value(one ? r->GetDouble(m, f) : r->GetRepeatedDouble(m, f, index), sp_);
      case gp::FieldDescriptor::CPPTYPE_FLOAT:
        return bj::value(double{one ? r->GetFloat(m, f) : r->GetRepeatedFloat(m, f, index)}, sp_);
      case gp::FieldDescriptor::CPPTYPE_BOOL:
        return bj::value(one ? r->GetBool(m, f) : r->GetRepeatedBool(m, f, index), sp_);
      case gp::FieldDescriptor::CPPTYPE_STRING: {
        std::string scratch;
        const auto& s =
            one ? r->GetStringReference(m, f, &scratch) : r->GetRepeatedStringReference(m, f, index, &scratch);
        if (f->type() == gp::FieldDescriptor::TYPE_BYTES) return bj::value(bj::string(base64_encode(s), sp_));
        return bj::value(bj::string(s, sp_));
      }
      case gp::FieldDescriptor::CPPTYPE_MESSAGE:
        return message(one ? r->GetMessage(m, f) : r->GetRepeatedMessage(m, f, index));
      case gp::FieldDescriptor::CPPTYPE_ENUM:
        return bj::value(one ? r->GetEnumValue(m, f) : r->GetRepeatedEnumValue(m, f, index), sp_);
    }
    return Error("invalid protobuf object: field " + std::string(f->full_name()) + " has no JSON form");
  }

  // Keys of Kubernetes maps are texts.
  Result<bj::value> map(const gp::Message& m, const gp::FieldDescriptor* f) {
    const auto* r = m.GetReflection();
    const auto* entry = f->message_type();
    const auto* key = entry->map_key();
    const auto* value = entry->map_value();
    bj::object out(sp_);
    for (int k = 0, n = r->FieldSize(m, f); k < n; ++k) {
      const auto& e = r->GetRepeatedMessage(m, f, k);
      if (auto s = declared_unknowns(e); !s) return std::move(s).error();
      std::string scratch;
      const auto& name = e.GetReflection()->GetStringReference(e, key, &scratch);
      auto v = element(e, value, -1);
      if (!v) return std::move(v).error();
      out[name] = std::move(*v);
    }
    return bj::value(std::move(out));
  }

  // The JSON form of Kubernetes' own value types, by message name; nothing
  // for any other message.
  std::optional<Result<bj::value>> kube_type(const gp::Message& m) {
    const auto& name = m.GetDescriptor()->name();
    const auto* r = m.GetReflection();
    const auto* d = m.GetDescriptor();
    auto field = [&](int number) { return d->FindFieldByNumber(number); };
    if (name == "Time" || name == "MicroTime") {
      const auto* seconds = field(1);
      const auto* nanos = field(2);
      const bool set = r->HasField(m, seconds) || r->HasField(m, nanos);
      const auto s = r->GetInt64(m, seconds);
      if (!set || s == kZeroTimeSeconds) return Result<bj::value>(bj::value(nullptr, sp_));
      return Result<bj::value>(bj::value(bj::string(utc_text(s, r->GetInt32(m, nanos), name == "MicroTime"), sp_)));
    }
    if (name == "Quantity") {
      std::string scratch;
      return Result<bj::value>(bj::value(bj::string(r->GetStringReference(m, field(1), &scratch), sp_)));
    }
    if (name == "IntOrString") {
      // type 1 is a text, 0 (or none) a number.
      if (r->GetInt64(m, field(1)) == 1) {
        std::string scratch;
        return Result<bj::value>(bj::value(bj::string(r->GetStringReference(m, field(3), &scratch), sp_)));
      }
      return Result<bj::value>(bj::value(std::int64_t{r->GetInt32(m, field(2))}, sp_));
    }
    return std::nullopt;
  }

  bj::storage_ptr sp_;
};

}  // namespace

Result<bj::value> json_form(const gp::Message& message, bj::storage_ptr sp) {
  return Writer(std::move(sp)).message(message);
}

Status check_wire_types(const gp::Message& message) { return Writer({}).check(message); }

Status read_message(std::string_view bytes, gp::Message& into) {
  if (!into.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    return Error("invalid protobuf object: not a readable " + into.GetDescriptor()->name());
  }
  return check_wire_types(into);
}

}  // namespace lumavane::kube::pb
