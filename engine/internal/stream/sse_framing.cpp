#include "stream/sse_framing.hpp"

#include <algorithm>

namespace lumavane::stream {

std::string event_name(std::string_view method) {
  std::string name(method);
  std::replace(name.begin(), name.end(), '.', ':');
  return name;
}

std::string event_message(std::string_view method, std::string_view json) {
  std::string message;
  message.reserve(method.size() + json.size() + 16);
  message.append("event: ").append(event_name(method)).append("\ndata: ").append(json).append("\n\n");
  return message;
}

}  // namespace lumavane::stream
