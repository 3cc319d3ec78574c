#include "stream/request_target.hpp"

namespace lumavane::stream {

namespace {

bool visible_ascii(std::string_view text) {
  for (unsigned char c : text) {
    if (c <= 0x20 || c >= 0x7f) return false;
  }
  return true;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Splits "path?query" of a target that already begins with "/".
RequestTarget split_path(std::string_view rest) {
  RequestTarget out;
  const auto question = rest.find('?');
  // Without a "?" the position is npos and substr takes the whole text as the path.
  out.path = rest.substr(0, question);
  if (question != std::string_view::npos) out.query = rest.substr(question + 1);
  return out;
}

}  // namespace

std::optional<RequestTarget> parse_request_target(std::string_view target) {
  if (target.empty() || !visible_ascii(target) || target.find('#') != std::string_view::npos) return std::nullopt;
  if (target.front() == '/') return split_path(target);

  constexpr std::string_view scheme_end = "://";
  const auto colon = target.find(scheme_end);
  if (colon == std::string_view::npos || !iequals_ascii(target.substr(0, colon), "http")) return std::nullopt;
  auto rest = target.substr(colon + scheme_end.size());
  const auto authority_end = rest.find_first_of("/?");
  const auto authority = rest.substr(0, authority_end);
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  rest = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);

  RequestTarget out;
  // The path view points at a literal here, since the target itself has no "/" to refer to.
  if (rest.empty() || rest.front() == '?') {
    out.path = "/";
    if (!rest.empty()) out.query = rest.substr(1);
  } else {
    out = split_path(rest);
  }
  out.authority = authority;
  out.absolute = true;
  return out;
}

}  // namespace lumavane::stream
