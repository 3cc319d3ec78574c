#include "parts.hpp"

#include "framework/page_rules.hpp"

#include <glib-unix.h>
#include <boost/json/serialize.hpp>

#include <csignal>
#include <cstdint>
#include <utility>

namespace lumavane::framework {

namespace json = boost::json;

namespace {

gboolean quit_on_signal(gpointer) {
  gtk_main_quit();
  return G_SOURCE_CONTINUE;
}

// Other origins are refused: a link or script cannot take the window (and its
// commands) elsewhere, and no second window opens.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  auto* app = static_cast<Application*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      const std::string_view target = uri ? uri : "";
      if (target == "about:blank" || is_allowed_origin(origin_of(target), app->options().page_origins)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
        webkit_policy_decision_download(decision);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

Application::Application(AppOptions options)
    : options_(std::move(options)), work_(runtime_.get_executor()), runtime_thread_([this] { runtime_.run(); }) {}

Application::~Application() {
  work_.reset();
  runtime_.stop();
  if (runtime_thread_.joinable()) runtime_thread_.join();
  release_state();
}

bool Application::page_is_trusted() const {
  assert_main_thread("page_is_trusted");
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return uri && is_allowed_origin(origin_of(uri), options_.page_origins);
}

bool Application::emit(const std::string& event, const json::value& payload) {
  if (!is_valid_event_name(event)) return false;
  // JSON text is a valid script expression; the name is checked above. The
  // dispatch catches what a handler throws, so one event cannot stop the
  // others of its script.
  std::string call = "window.__LUMAVANE_INTERNALS__&&window.__LUMAVANE_INTERNALS__.dispatch(\"" + event + "\"," +
                     json::serialize(payload) + ");\n";
  bool post = false;
  {
    std::lock_guard lock(events_mutex_);
    waiting_events_.push_back(std::move(call));
    ++events_emitted_;
    post = !std::exchange(delivery_posted_, true);
  }
  if (post) post_to_main([this] { deliver_waiting_events(); });
  return true;
}

std::uint64_t Application::events_emitted() {
  std::lock_guard lock(events_mutex_);
  return events_emitted_;
}

namespace {

// One script stays small enough for the page to take between two frames.
constexpr std::size_t events_script_bytes = 4 * 1024 * 1024;

}  // namespace

std::string Application::take_events(std::uint64_t mark) {
  std::string script;
  std::uint64_t next = events_emitted_ - waiting_events_.size();
  while (!waiting_events_.empty() && next < mark && script.size() < events_script_bytes) {
    script += waiting_events_.front();
    waiting_events_.pop_front();
    ++next;
  }
  return script;
}

void Application::deliver_waiting_events() {
  assert_main_thread("deliver_waiting_events");
  std::string script;
  bool more = false;
  {
    std::lock_guard lock(events_mutex_);
    script = take_events(UINT64_MAX);
    more = !waiting_events_.empty();
    delivery_posted_ = more;
  }
  if (more) post_to_main([this] { deliver_waiting_events(); });
  run_events(script);
}

void Application::deliver_events(std::uint64_t mark) {
  assert_main_thread("deliver_events");
  for (;;) {
    std::string script;
    {
      std::lock_guard lock(events_mutex_);
      script = take_events(mark);
    }
    if (script.empty()) return;
    run_events(script);
  }
}

void Application::run_events(const std::string& script) {
  assert_main_thread("run_events");
  if (script.empty() || !view_ || !page_is_trusted()) return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void Application::handle_invocation(Invocation& call) {
  assert_main_thread("handle_invocation");
  if (call.command == "plugin:dialog|open") {
    open_file_dialog(*this, call);
  } else if (call.command == "plugin:window|start_dragging") {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    gint x = 0, y = 0;
    gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, gtk_get_current_event_time());
    call.responder->resolve(nullptr);
  } else if (call.command == "plugin:window|toggle_maximize") {
    if (gtk_window_is_maximized(GTK_WINDOW(window_))) {
      gtk_window_unmaximize(GTK_WINDOW(window_));
    } else {
      gtk_window_maximize(GTK_WINDOW(window_));
    }
    call.responder->resolve(nullptr);
  } else if (!options_.commands || !options_.commands(call, *this)) {
    call.responder->reject(json::string(command_not_found_text(call.command)));
  }
}

void Application::build_window() {
  assert_main_thread("build_window");
  const std::string data_dir = std::string(g_get_user_data_dir()) + "/" + options_.app_id;
  const std::string cache_dir = std::string(g_get_user_cache_dir()) + "/" + options_.app_id;
  // A persistent store keeps the interface's local storage across runs.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                   "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  install_asset_scheme(*this, context);
  install_downloads(*this, context);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  install_script_bridge(*this, content);

  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_object_unref(content);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(decide_policy), this);
  // The webview refuses a script's clipboard read of what another program
  // copied; the paste command is how the page's own paste keys get at it.
  // Only the page's own origins are ever shown (see decide_policy).
  webkit_settings_set_javascript_can_access_clipboard(webkit_web_view_get_settings(view_), TRUE);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  const auto& w = options_.window;
  gtk_window_set_title(GTK_WINDOW(window_), w.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), w.width, w.height);
  GdkGeometry limits{};
  limits.min_width = w.min_width;
  limits.min_height = w.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(window_), w.resizable);
  if (GdkPixbuf* icon = make_window_icon()) {
    gtk_window_set_icon(GTK_WINDOW(window_), icon);
    g_object_unref(icon);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* self = static_cast<Application*>(data);
                     self->forget_window();
                     gtk_main_quit();
                   }),
                   this);
  if (w.file_drop) install_file_drop(*this);

  webkit_web_view_load_uri(view_, options_.start_url.c_str());
  gtk_widget_show_all(window_);
  g_object_unref(context);
}

std::optional<std::string> Application::run() {
  mark_main_thread();
  if (!gtk_init_check(nullptr, nullptr)) return "failed to initialize GTK (no display?)";
  if (options_.setup) {
    if (auto failure = options_.setup(*this)) return failure;
  }
  build_window();
  const guint term = g_unix_signal_add(SIGTERM, quit_on_signal, nullptr);
  const guint interrupt = g_unix_signal_add(SIGINT, quit_on_signal, nullptr);
  gtk_main();
  g_source_remove(term);
  g_source_remove(interrupt);
  if (options_.on_exit) options_.on_exit(*this);
  return std::nullopt;
}

}  // namespace lumavane::framework
