#include "json/decode.hpp"

#include <boost/json/parse.hpp>

namespace lumavane::json {

namespace {

bool equal_fold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

Result<bj::value> parse(std::string_view text) {
  if (text.empty()) return Error("unexpected end of JSON input");
  boost::system::error_code ec;
  // Manifests and CRD schemas nest far deeper than the reader's default of 32.
  bj::parse_options options;
  options.max_depth = 1000;
  bj::value v = bj::parse(text, ec, {}, options);
  if (ec) return Error(ec.message());
  return v;
}

const bj::value* find_member(const bj::object& obj, std::string_view name) {
  const bj::value* exact = nullptr;
  const bj::value* folded = nullptr;
  for (const auto& kv : obj) {
    if (kv.key() == name) {
      exact = &kv.value();
    } else if (equal_fold(kv.key(), name)) {
      folded = &kv.value();
    }
  }
  return exact ? exact : folded;
}

std::string_view kind_name(const bj::value& v) {
  switch (v.kind()) {
    case bj::kind::null:
      return "null";
    case bj::kind::bool_:
      return "bool";
    case bj::kind::int64:
    case bj::kind::uint64:
    case bj::kind::double_:
      return "number";
    case bj::kind::string:
      return "string";
    case bj::kind::array:
      return "array";
    case bj::kind::object:
      return "object";
  }
  return "value";
}

namespace detail {

bool type_error(DecodeState& st, const bj::value& v, std::string_view want, std::string_view where) {
  std::string text = "cannot decode ";
  text += kind_name(v);
  if (!where.empty()) {
    text += " into field ";
    text += where;
  }
  text += " of type ";
  text += want;
  st.fail(std::move(text));
  return false;
}

}  // namespace detail

}  // namespace lumavane::json
