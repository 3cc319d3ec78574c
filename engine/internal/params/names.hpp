#pragma once
// The API server's rules for the names of objects and namespaces, so that a
// name it could never hold is refused before any request is made.

#include <string_view>

namespace lumavane::params {

// How a kind's objects may be named, as the API server checks it.
enum class NameRule {
  dns1123_subdomain,  // most kinds: lower-case labels joined by dots, at most 253
  dns1123_label,      // namespaces, nodes' labels: at most 63, no dots
  dns1035_label,      // services, resource and version names: a label that starts with a letter
  path_segment,       // RBAC objects, persistent volumes: anything but ".", "..", "/" and "%"
};

bool is_dns1123_label(std::string_view s);
bool is_dns1123_subdomain(std::string_view s);
bool is_dns1035_label(std::string_view s);
bool is_path_segment_name(std::string_view s);

bool follows(NameRule rule, std::string_view name);
// "a DNS-1123 subdomain", as a message names the rule.
std::string_view rule_words(NameRule rule);

}  // namespace lumavane::params
