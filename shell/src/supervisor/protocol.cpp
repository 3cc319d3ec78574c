#include "protocol.hpp"

#include "json_text.hpp"
#include "supervisor/request_limits.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <utility>

namespace lumavane::supervisor {

namespace json = boost::json;

std::string build_request_line(std::uint64_t id, std::string_view method, const std::optional<json::value>& params) {
  json::object line;
  line.emplace("id", id);
  line.emplace("jsonrpc", "2.0");
  line.emplace("method", method);
  line.emplace("params", params ? sorted_members(*params) : json::value(nullptr));
  return compact_json(line);
}

std::string id_key(std::uint64_t id) { return std::to_string(id); }

std::string event_name_for(std::string_view method) {
  std::string name(method);
  std::replace(name.begin(), name.end(), '.', ':');
  return name;
}

namespace {

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// A string id is used as it is; any other id by its JSON text. Only decimal
// digit keys are ever pending, so a fractional or exotic id matches nothing.
std::string key_of(const json::value& id) {
  if (id.is_string()) return std::string(id.get_string());
  return compact_json(id);
}

}  // namespace

EngineLine classify_engine_line(std::string_view raw) {
  const std::string_view line = trim(raw);
  if (line.empty()) return IgnoredLine{};

  json::error_code ec;
  json::value parsed = json::parse(line, ec);
  if (ec) {
    return MalformedLine{"Malformed JSON from engine stdout: " + ec.message() + " | raw: " + std::string(line)};
  }
  if (!parsed.is_object() || parsed.get_object().empty()) return IgnoredLine{};
  // A reply may be the size of a whole cluster's pods: it is reordered where
  // it lies and its result moves out, never copied.
  sort_members_in_place(parsed);
  json::object& object = parsed.get_object();

  if (const auto* id = object.if_contains("id"); id && !id->is_null()) {
    ReplyLine reply{key_of(*id), {}};
    if (auto* error = object.if_contains("error"); error && !error->is_null()) {
      reply.reply = RpcReply{false, std::move(*error)};
    } else if (auto* result = object.if_contains("result")) {
      reply.reply = RpcReply{true, std::move(*result)};
    }
    return reply;
  }

  if (const auto* method = object.if_contains("method"); method && method->is_string()) {
    NotificationLine notification;
    notification.method = std::string(method->get_string());
    notification.event_name = event_name_for(notification.method);
    if (const auto* params = object.if_contains("params")) notification.params = *params;
    notification.message = std::move(parsed);
    return notification;
  }
  return IgnoredLine{};
}

Duration request_timeout_for(std::string_view method, Duration common_timeout) {
  for (const auto& m : request_limits::engine_deadlines)
    if (m.method == method) return std::max(common_timeout, Duration(m.deadline + request_limits::margin));
  return common_timeout;
}

}  // namespace lumavane::supervisor
