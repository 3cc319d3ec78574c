/*
 * Routes a page command by name: ping is answered on the spot, while an RPC request is checked and
 * passed to the supervisor, whose callback settles the responder later.
 */
#include "commands.hpp"

#include "supervisor/supervisor.hpp"

namespace lumavane::shell {

namespace json = boost::json;

namespace {

void send_rpc_request(framework::Invocation& call, framework::AppHandle& app) {
  const auto* method = call.args.if_contains("method");
  if (!method || !method->is_string()) {
    // A key that is present but not a string gets "expected a string"; an absent one gets the
    // missing-key text.
    call.responder->reject(json::string(framework::invalid_args_text(
        call.command, "method", method ? "expected a string" : "missing required key method")));
    return;
  }
  auto supervisor = app.state<supervisor::Supervisor>();
  if (!supervisor) {
    call.responder->reject(json::string("state not managed for field `supervisor`"));
    return;
  }
  std::optional<json::value> params;
  // An explicit null counts as no params at all.
  if (const auto* given = call.args.if_contains("params"); given && !given->is_null()) params = *given;

  // The callback holds its own share of the responder, because the invocation may be gone when the
  // result arrives. A result is already JSON text, so it goes through resolve_json unparsed.
  supervisor->async_send_request(
      std::string(method->get_string()), std::move(params),
      [responder = call.responder](std::exception_ptr error, supervisor::Result<std::string> result) {
        if (error) {
          responder->reject(json::string("Engine request was cancelled"));
        } else if (result) {
          responder->resolve_json(std::move(*result));
        } else {
          responder->reject(json::string(result.error().text));
        }
      });
}

}  // namespace

// True means the name was recognised, even if the request was rejected; false means the responder
// is untouched.
bool dispatch_command(framework::Invocation& call, framework::AppHandle& app) {
  if (call.command == "send_rpc_request") {
    send_rpc_request(call, app);
    return true;
  }
  if (call.command == "ping") {
    call.responder->resolve(json::string("pong"));
    return true;
  }
  return false;
}

}  // namespace lumavane::shell
