#include "params/names.hpp"

namespace lumavane::params {

namespace {

bool lower_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// [a-z0-9]([-a-z0-9]*[a-z0-9])? of at most `max` bytes.
bool label_of(std::string_view s, std::size_t max) {
  if (s.empty() || s.size() > max) return false;
  if (!lower_alnum(s.front()) || !lower_alnum(s.back())) return false;
  for (char c : s) {
    if (!lower_alnum(c) && c != '-') return false;
  }
  return true;
}

}  // namespace

bool is_dns1123_label(std::string_view s) { return label_of(s, 63); }

bool is_dns1123_subdomain(std::string_view s) {
  if (s.empty() || s.size() > 253) return false;
  for (;;) {
    const auto dot = s.find('.');
    if (!label_of(s.substr(0, dot), 253)) return false;
    if (dot == std::string_view::npos) return true;
    s.remove_prefix(dot + 1);
  }
}

bool is_dns1035_label(std::string_view s) { return label_of(s, 63) && s.front() >= 'a' && s.front() <= 'z'; }

bool is_path_segment_name(std::string_view s) {
  return !s.empty() && s != "." && s != ".." && s.find_first_of("/%") == std::string_view::npos;
}

bool follows(NameRule rule, std::string_view name) {
  switch (rule) {
    case NameRule::dns1123_subdomain:
      return is_dns1123_subdomain(name);
    case NameRule::dns1123_label:
      return is_dns1123_label(name);
    case NameRule::dns1035_label:
      return is_dns1035_label(name);
    case NameRule::path_segment:
      return is_path_segment_name(name);
  }
  return false;
}

std::string_view rule_words(NameRule rule) {
  switch (rule) {
    case NameRule::dns1123_subdomain:
      return "a DNS-1123 subdomain (lower-case letters, digits, '-' and '.', at most 253)";
    case NameRule::dns1123_label:
      return "a DNS-1123 label (lower-case letters, digits and '-', at most 63)";
    case NameRule::dns1035_label:
      return "a DNS-1035 label (a lower-case letter, then lower-case letters, digits and '-', at most 63)";
    case NameRule::path_segment:
      return "a name without '/' or '%' that is not '.' or '..'";
  }
  return "";
}

}  // namespace lumavane::params
