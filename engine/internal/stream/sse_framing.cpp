/*
 * Builds the texts of server-sent events: a type line where the event has a name, a data line, and
 * the blank line that ends it. Data given as JSON goes through unchecked, so a line break in it
 * would split the event; callers must pass it on one line. The log-line writer takes raw text
 * instead and does its own escaping.
 */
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
  // The 16 is the fixed text: 7 for "event: ", 7 for the line break and "data: ", 2 for the
  // closing breaks.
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
  // Written in place: a followed log may carry a hundred thousand lines a
  // second, and a temporary text per line shows.
  static constexpr char hex[] = "0123456789abcdef";
  out.append("data: \"");
  // Start of the run not yet copied. For a"b the quote at 1 copies "a", adds the escape and moves
  // this to 2; "b" follows after the loop.
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // Unsigned, since UTF-8 bytes from 0x80 up could be negative as char and pass for control
    // characters.
    const auto c = static_cast<unsigned char>(line[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(line, plain_from, i - plain_from);
    plain_from = i + 1;
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      default:
        out.append("\\u00");
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 0xf]);
    }
  }
  out.append(line, plain_from, line.size() - plain_from);
  out.append("\"\n\n");
}

std::string log_init_event(std::string_view container, std::string_view pod) {
  // Boost.JSON keeps insertion order: alphabetical here.
  boost::json::object init;
  init["container"] = container;
  init["pod"] = pod;
  return named_event("init", boost::json::serialize(init));
}

}  // namespace lumavane::stream
