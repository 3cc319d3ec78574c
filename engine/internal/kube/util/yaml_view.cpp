#include "kube/util/yaml_view.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include "kube/util/yaml_scalar.hpp"

namespace lumavane::kube {

namespace bj = boost::json;

namespace {

// The emitter's literal blocks read back exactly only for text that ends in
// one line feed and whose first line does not start with white space;
// anything else multi-line is written double-quoted instead.
bool literal_keeps_text(std::string_view s) {
  if (s.size() < 2 || s.back() != '\n' || s[s.size() - 2] == '\n') return false;
  for (unsigned char c : s) {
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) return false;
  }
  std::size_t first = s.find_first_not_of('\n');
  return first == std::string_view::npos || (s[first] != ' ' && s[first] != '\t');
}

// At the start of a line these would end or begin a document, and the
// emitter does not quote them on its own.
bool looks_like_document_marker(std::string_view s) { return s.substr(0, 3) == "---" || s.substr(0, 3) == "..."; }

void emit_string(YAML::Emitter& out, std::string_view s, bool is_key = false) {
  std::string text(s);
  if (s.find('\n') != std::string_view::npos) {
    if (!is_key && literal_keeps_text(s)) {
      out << YAML::Literal << text;
    } else {
      out << YAML::DoubleQuoted << text;
    }
  } else if (needs_quotes_to_stay_text(s) || looks_like_document_marker(s)) {
    out << YAML::DoubleQuoted << text;
  } else {
    out << text;
  }
}

// Plain number text; the emitter writes strings it is given plainly when
// they need no quoting, and numbers need none.
std::string double_text(double d) {
  if (std::isnan(d)) return ".nan";
  if (std::isinf(d)) return d < 0 ? "-.inf" : ".inf";
  if (d == std::floor(d) && std::fabs(d) < 9.2e18) return fmt::format("{}", static_cast<long long>(d));
  std::string text = fmt::format("{}", d);
  // YAML 1.1 readers take an exponent only after a decimal point.
  auto e = text.find('e');
  if (e != std::string::npos && text.find('.') == std::string::npos) text.insert(e, ".0");
  return text;
}

void emit(YAML::Emitter& out, const bj::value& v) {
  switch (v.kind()) {
    case bj::kind::null:
      out << YAML::Null;
      break;
    case bj::kind::bool_:
      out << v.get_bool();
      break;
    case bj::kind::int64:
      out << v.get_int64();
      break;
    case bj::kind::uint64:
      out << v.get_uint64();
      break;
    case bj::kind::double_:
      out << double_text(v.get_double());
      break;
    case bj::kind::string:
      emit_string(out, v.get_string());
      break;
    case bj::kind::array: {
      const auto& arr = v.get_array();
      if (arr.empty()) out << YAML::Flow;
      out << YAML::BeginSeq;
      for (const auto& item : arr) emit(out, item);
      out << YAML::EndSeq;
      break;
    }
    case bj::kind::object: {
      const auto& obj = v.get_object();
      std::vector<const bj::key_value_pair*> members;
      members.reserve(obj.size());
      for (const auto& kv : obj) members.push_back(&kv);
      std::sort(members.begin(), members.end(), [](const auto* a, const auto* b) { return a->key() < b->key(); });
      if (members.empty()) out << YAML::Flow;
      out << YAML::BeginMap;
      for (const auto* kv : members) {
        out << YAML::Key;
        emit_string(out, kv->key(), true);
        out << YAML::Value;
        emit(out, kv->value());
      }
      out << YAML::EndMap;
      break;
    }
  }
}

}  // namespace

std::string yaml_view(const bj::value& v) {
  YAML::Emitter out;
  out.SetNullFormat(YAML::LowerNull);
  emit(out, v);
  std::string text = out.c_str();
  text.push_back('\n');
  return text;
}

}  // namespace lumavane::kube
