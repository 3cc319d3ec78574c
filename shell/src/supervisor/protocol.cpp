#include "protocol.hpp"

#include "json_text.hpp"
#include "sorted_json.hpp"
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
  // A reply may be the size of a whole cluster's pods: its members are
  // written in order as they are read, each on its own, and the result's
  // text is handed on as it is.
  TopLevelMembers top = sorted_top_level_members(line, ec);
  if (ec) {
    return MalformedLine{"Malformed JSON from engine stdout: " + ec.message() + " | raw: " + std::string(line)};
  }
  if (!top.is_object || top.members.empty()) return IgnoredLine{};
  const auto is_null = [](const SortedMember* member) { return !member || member->json == "null"; };

  if (const SortedMember* id = top.find("id"); !is_null(id)) {
    ReplyLine reply{key_of(json::parse(id->json)), {}};
    if (SortedMember* error = top.find("error"); !is_null(error)) {
      reply.reply = RpcReply{false, std::move(error->json)};
    } else if (SortedMember* result = top.find("result")) {
      reply.reply = RpcReply{true, std::move(result->json)};
    }
    return reply;
  }

  if (const SortedMember* method = top.find("method"); method && method->json.starts_with('"')) {
    // Notifications are small: the window events take them as values.
    json::object message;
    for (const SortedMember& member : top.members) message.emplace(member.name, json::parse(member.json));
    NotificationLine notification;
    notification.method = std::string(message.at("method").get_string());
    notification.event_name = event_name_for(notification.method);
    if (const auto* params = message.if_contains("params")) notification.params = *params;
    notification.message = std::move(message);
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
