#include "kube/rest/resource_path.hpp"

#include "kube/rest/kube_errc.hpp"

namespace lumavane::kube {

namespace {

Error bad_segment(std::string text) { return Error::from_code(KubeErrc::invalid_path_segment, std::move(text)); }
Error bad_request(std::string text) { return Error::from_code(KubeErrc::invalid_request, std::move(text)); }

bool unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A group is a DNS subdomain (or "" for core), a version lower-case letters and digits.
bool valid_group(std::string_view g) {
  for (char c : g) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
  }
  return g.empty() || (g.front() != '.' && g.back() != '.');
}

bool valid_version(std::string_view v) {
  if (v.empty()) return false;
  for (char c : v) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// The path below a proxy sub-resource, one segment at a time. "/" stays "/":
// without it the API server answers ".../proxy" itself, with a redirect.
Result<std::string> encode_tail(std::string_view tail) {
  if (tail == "/") return std::string("/");
  if (!tail.empty() && tail.front() == '/') tail.remove_prefix(1);
  std::string out;
  while (!tail.empty()) {
    auto slash = tail.find('/');
    auto segment = tail.substr(0, slash);
    if (segment == "." || segment == "..") return bad_segment("proxy path may not hold \".\" or \"..\" segments");
    out += "/";
    out += percent_encode(segment);
    if (slash == std::string_view::npos) break;
    tail.remove_prefix(slash + 1);
    if (tail.empty()) out += "/";  // keep a trailing slash
  }
  return out;
}

bool is_dot_segment(std::string_view s) {
  // "." and ".." also when (partly) escaped as %2e.
  std::string plain;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && s[i + 1] == '2' && (s[i + 2] == 'e' || s[i + 2] == 'E')) {
      plain += '.';
      i += 2;
    } else {
      plain += s[i];
    }
  }
  return plain == "." || plain == "..";
}

bool raw_path_char(unsigned char c) {
  if (unreserved(c)) return true;
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
      return true;
    default:
      return false;
  }
}

}  // namespace

Status validate_path_segment(std::string_view segment, std::string_view what) {
  std::string label(what);
  if (segment.empty()) return bad_segment(label + " may not be empty");
  if (segment == "." || segment == "..") return bad_segment(label + " may not be \"" + std::string(segment) + "\"");
  for (char c : segment) {
    if (c == '/') return bad_segment(label + " may not contain \"/\"");
    if (c == '%') return bad_segment(label + " may not contain \"%\"");
  }
  return {};
}

std::string percent_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (unreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

Result<std::string> escape_path_segment(std::string_view segment) {
  if (auto st = validate_path_segment(segment, "path segment"); !st) return st.error();
  return percent_encode(segment);
}

Result<std::string> group_version_path(std::string_view group, std::string_view version) {
  if (!valid_group(group)) return bad_request("invalid API group \"" + std::string(group) + "\"");
  if (!valid_version(version)) return bad_request("invalid API version \"" + std::string(version) + "\"");
  return group.empty() ? "/api/" + std::string(version) : "/apis/" + std::string(group) + "/" + std::string(version);
}

Result<std::string> build_path(const ResourcePath& p) {
  auto root = group_version_path(p.group, p.version);
  if (!root) return root.error();
  if (auto st = validate_path_segment(p.resource, "resource name"); !st) return st.error();
  if (!p.subresource.empty() && p.name.empty()) return bad_request("a sub-resource needs an object name");
  if (!p.tail.empty() && p.subresource.empty()) return bad_request("a path below an object needs a sub-resource");

  std::string out = std::move(*root);
  if (!p.ns.empty()) {
    if (auto st = validate_path_segment(p.ns, "namespace"); !st) return st.error();
    out += "/namespaces/" + percent_encode(p.ns);
  }
  out += "/" + percent_encode(p.resource);
  if (!p.name.empty()) {
    if (auto st = validate_path_segment(p.name, "name"); !st) return st.error();
    out += "/" + percent_encode(p.name);
  }
  if (!p.subresource.empty()) {
    if (auto st = validate_path_segment(p.subresource, "sub-resource"); !st) return st.error();
    out += "/" + percent_encode(p.subresource);
  }
  if (!p.tail.empty()) {
    auto tail = encode_tail(p.tail);
    if (!tail) return tail.error();
    out += *tail;
  }
  return out;
}

Query& Query::add(std::string_view key, std::string_view value) {
  if (!text_.empty()) text_ += "&";
  text_ += percent_encode(key);
  text_ += "=";
  text_ += percent_encode(value);
  return *this;
}

Status check_raw_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return bad_request("a raw path must start with \"/\"");
  auto q = path.find('?');
  std::string_view route = path.substr(0, q);
  std::string_view query = q == std::string_view::npos ? std::string_view() : path.substr(q + 1);

  auto well_formed = [](std::string_view text, bool in_query) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (c == '%') {
        if (i + 2 >= text.size()) return false;
        if (!hex_digit(text[i + 1]) || !hex_digit(text[i + 2])) return false;
        i += 2;
      } else if (!(raw_path_char(c) || c == '/' || (in_query && c == '?'))) {
        return false;
      }
    }
    return true;
  };
  if (!well_formed(route, false) || !well_formed(query, true)) {
    return bad_request("a raw path may hold only URL path and query characters");
  }
  std::string_view rest = route.substr(1);
  while (!rest.empty()) {
    auto slash = rest.find('/');
    auto segment = rest.substr(0, slash);
    if (segment.empty()) return bad_request("a raw path may not hold empty segments");
    if (is_dot_segment(segment)) return bad_request("a raw path may not hold \".\" or \"..\" segments");
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return {};
}

}  // namespace lumavane::kube
