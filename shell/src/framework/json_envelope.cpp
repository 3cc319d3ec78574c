#include "json_envelope.hpp"

#include <boost/json/serializer.hpp>

namespace lumavane::framework {

std::string json_within(std::string_view before, const boost::json::value& value, std::string_view after) {
  // Grown a piece at a time: only what is written is ever touched.
  constexpr std::size_t piece = 1 << 16;
  std::string out(before);
  boost::json::serializer writer;
  writer.reset(&value);
  while (!writer.done()) {
    const std::size_t used = out.size();
    out.resize(used + piece);
    out.resize(used + writer.read(out.data() + used, piece).size());
  }
  out.append(after);
  return out;
}

std::string json_within(std::string_view before, std::string json_text, std::string_view after) {
  json_text.insert(0, before);
  json_text.append(after);
  return json_text;
}

}  // namespace lumavane::framework
