#include "stream/sse_framing.hpp"

#include <algorithm>

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>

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

std::string named_event(std::string_view name, std::string_view json) {
  std::string message;
  message.reserve(name.size() + json.size() + 16);
  message.append("event: ").append(name).append("\ndata: ").append(json).append("\n\n");
  return message;
}

void append_log_line_event(std::string& out, std::string_view line) {
  out.append("data: ");
  out.append(boost::json::serialize(boost::json::string_view(line.data(), line.size())));
  out.append("\n\n");
}

std::string log_init_event(std::string_view container, std::string_view pod) {
  // Boost.JSON keeps insertion order: alphabetical here.
  boost::json::object init;
  init["container"] = container;
  init["pod"] = pod;
  return named_event("init", boost::json::serialize(init));
}

}  // namespace lumavane::stream
