/*
 * Turns request bodies into calls and outcomes into answers. Refusals and plain-text failures
 * share the shape {"error":{"message":...}}, so the interface reads them alike.
 */
#include "rpc_exchange.hpp"

#include "framework/json_envelope.hpp"

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace lumavane::bridge {

namespace json = boost::json;

namespace {

RpcAnswer error_answer(unsigned status, std::string_view message) {
  return {status, json::serialize(json::object{{"error", json::object{{"message", message}}}})};
}

}  // namespace

std::variant<RpcCall, RpcAnswer> parse_rpc_body(std::string_view body) {
  boost::system::error_code ec;
  json::value parsed = json::parse(body, ec);
  if (ec) return error_answer(400, "Request body is not JSON");
  const json::object* object = parsed.if_object();
  if (!object) return error_answer(400, "Request body must be a JSON object");
  const json::value* method = object->if_contains("method");
  if (!method || !method->is_string() || method->get_string().empty())
    return error_answer(400, "Request body needs a method name");
  RpcCall call{std::string(method->get_string()), std::nullopt};
  if (const json::value* params = object->if_contains("params"); params && !params->is_null()) call.params = *params;
  return call;
}

// The text is put in without being parsed, so it must already be valid JSON: "null" gives
// {"result":null}.
RpcAnswer answer_result(std::string result_json) {
  return {200, framework::json_within(R"({"result":)", std::move(result_json), "}")};
}

// An engine error object travels with 200, because the exchange itself worked. Text that does not
// parse, or parses to something other than an object, becomes the message of a 502.
RpcAnswer answer_failure(std::string_view failure_text) {
  boost::system::error_code ec;
  json::value parsed = json::parse(failure_text, ec);
  if (!ec && parsed.is_object()) return {200, json::serialize(json::object{{"error", std::move(parsed)}})};
  return error_answer(502, failure_text);
}

}  // namespace lumavane::bridge
