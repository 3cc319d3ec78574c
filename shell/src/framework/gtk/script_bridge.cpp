#include "bridge_script.hpp"
#include "parts.hpp"

#include "framework/json_envelope.hpp"
#include "framework/page_rules.hpp"
#include "framework/reply_store.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <atomic>
#include <string>

namespace lumavane::framework {

namespace json = boost::json;

namespace {

// Answers one script message, on the main thread, with an envelope the
// page's invoke unwraps: {"ok":true,"value":..} or {"ok":false,"error":..}.
class ScriptReply final : public Responder {
 public:
  ScriptReply(Application& app, WebKitScriptMessageReply* reply, JSCContext* context)
      : app_(app), reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

  // A frame of the program's own origin may read long answers from the asset scheme.
  void stream_long_answers() { streamed_ = true; }

  // The reply and context references go with the one answer that is sent.
  ~ScriptReply() override {
    if (!answered_.exchange(true)) send(json::object{{"ok", false}, {"error", "Engine request was cancelled"}});
  }

  // The value is written into the envelope's text once and released here,
  // before the main thread turns that text into the page's string.
  void resolve(json::value value) override {
    if (!answered_.exchange(true)) send(json_within(R"({"ok":true,"value":)", value, "}"));
  }
  void resolve_json(std::string json_text) override {
    if (!answered_.exchange(true)) send(json_within(R"({"ok":true,"value":)", std::move(json_text), "}"));
  }
  void reject(json::value value) override {
    if (!answered_.exchange(true)) send(json::object{{"ok", false}, {"error", std::move(value)}});
  }

 private:
  void send(const json::value& envelope) { send(json::serialize(envelope)); }
  void send(std::string envelope) {
    // The events emitted before this answer reach the page before it.
    post_to_main([&app = app_, mark = app_.events_emitted(), reply = reply_, context = context_,
                  text = std::move(envelope), streamed = streamed_]() mutable {
      assert_main_thread("script reply");
      app.deliver_events(mark);
      // The page's half of the bridge reads the answer at the path it is told.
      if (streamed && text.size() >= streamed_reply_bytes) {
        text = R"({"ok":true,"fetch":")" + keep_reply(std::move(text)) + R"("})";
      }
      JSCValue* value = jsc_value_new_string(context, text.c_str());
      std::string().swap(text);  // the page's string is the one copy from here on
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

  Application& app_;
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> answered_{false};
  bool streamed_ = false;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  assert_main_thread("script message");
  auto& app = *static_cast<Application*>(data);
  auto responder = std::make_shared<ScriptReply>(app, reply, jsc_value_get_context(message));
  char* text = jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr;
  json::error_code ec;
  json::value parsed = json::parse(text ? text : "", ec);
  g_free(text);
  const json::object* object = ec ? nullptr : parsed.if_object();
  // Only the program's own page (or the development server's) may call
  // commands: the window shows it, and the frame that sent the message is
  // of its origin (a frame inside it may not be).
  const json::value* origin = object ? object->if_contains("origin") : nullptr;
  if (!app.page_is_trusted() || !origin || !origin->is_string() ||
      !is_allowed_origin(origin->get_string(), app.options().page_origins)) {
    responder->reject(json::string("commands are not available to this page"));
    return TRUE;
  }
  if (origin->get_string() == app.options().scheme_origin) responder->stream_long_answers();
  const json::value* cmd = object ? object->if_contains("cmd") : nullptr;
  const json::value* args = object ? object->if_contains("args") : nullptr;
  if (!cmd || !cmd->is_string() || !args || !args->is_object()) {
    responder->reject(json::string("invalid command message"));
    return TRUE;
  }
  Invocation call{std::string(cmd->get_string()), args->get_object(), responder};
  app.handle_invocation(call);
  return TRUE;
}

}  // namespace

void install_script_bridge(Application& app, WebKitUserContentManager* content) {
  const std::string signal = std::string("script-message-with-reply-received::") + bridge_channel;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), &app);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, bridge_channel, bridge_world);
  // Every frame gets the bridge; which frame may call commands is decided by its origin.
  WebKitUserScript* channel =
      webkit_user_script_new_for_world(channel_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bridge_world, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, channel);
  webkit_user_script_unref(channel);
  WebKitUserScript* script = webkit_user_script_new(bridge_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace lumavane::framework
