#include "cluster/pod_actions/debug_container_name.hpp"

#include <fmt/format.h>
#include <algorithm>

namespace lumavane::pod_actions {

namespace {

// Lower case letters, digits and "-", nothing else; no "-" at either end.
std::string label_part(const std::string& target) {
  std::string out;
  for (unsigned char c : target) {
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += static_cast<char>(c);
    } else {
      out += '-';
    }
  }
  auto first = out.find_first_not_of('-');
  if (first == std::string::npos) return "";
  auto last = out.find_last_not_of('-');
  return out.substr(first, last - first + 1);
}

std::string with_suffix(const std::string& part, long suffix) {
  std::string tail = fmt::format("-{}", suffix);
  std::size_t room = kDebugNameMaxBytes - std::string("debug-").size() - tail.size();
  std::string cut = part.substr(0, std::min(room, part.size()));
  while (!cut.empty() && cut.back() == '-') cut.pop_back();
  if (cut.empty()) cut = "app";
  return "debug-" + cut + tail;
}

}  // namespace

std::string debug_container_name(const std::string& target, std::int64_t unix_seconds,
                                 const std::vector<std::string>& taken) {
  std::string part = label_part(target);
  if (part.empty()) part = "app";
  long start = static_cast<long>(((unix_seconds % 10000) + 10000) % 10000);
  for (long i = 0; i < 10000; ++i) {
    std::string name = with_suffix(part, (start + i) % 10000);
    if (std::find(taken.begin(), taken.end(), name) == taken.end()) return name;
  }
  return with_suffix(part, start);
}

}  // namespace lumavane::pod_actions
