#pragma once
// The desktop framework on GTK 3 and WebKitGTK: one window whose page is
// served from the embedded files under a custom scheme, a script bridge for
// commands and window events, managed state, the setup step, the native file
// dialog, downloads and file drops.

#include "framework/app_handle.hpp"
#include "framework/command.hpp"
#include "framework/embedded_assets.hpp"
#include "main_thread.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace lumavane::framework {

struct WindowOptions {
  std::string title;
  int width = 0, height = 0, min_width = 0, min_height = 0;
  bool resizable = true;
  bool file_drop = true;
};

struct AppOptions {
  std::string app_id;         // folder name of the page's stored data
  std::string scheme;         // custom scheme of the embedded files
  std::string scheme_origin;  // the only origin served under it
  std::string start_url;
  std::span<const std::string_view> page_origins;  // may call commands and be navigated to
  std::span<const EmbeddedFile> files;
  std::function<std::string(std::span<const std::string_view> page_hashes)> html_policy;
  WindowOptions window;
  // Runs once on the main thread before the window exists; a failure text stops the run.
  std::function<std::optional<std::string>(AppHandle&)> setup;
  CommandHandler commands;
  // Runs on the main thread after the event loop has ended.
  std::function<void(AppHandle&)> on_exit;
};

class Application final : public AppHandle {
 public:
  explicit Application(AppOptions options);
  ~Application() override;

  // Runs until the window closes; the failure text when start-up failed.
  std::optional<std::string> run();

  bool emit(const std::string& event, const boost::json::value& payload) override;
  boost::asio::any_io_executor runtime() override { return runtime_.get_executor(); }

  // Used by the GTK callbacks.
  const AppOptions& options() const { return options_; }
  bool page_is_trusted() const;
  void handle_invocation(Invocation& call);
  // How many events have been emitted so far: an answer sent now follows them.
  std::uint64_t events_emitted();
  // Hands the page every event emitted before `mark` (main thread).
  void deliver_events(std::uint64_t mark);
  GtkWidget* window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  void forget_window() {
    window_ = nullptr;
    view_ = nullptr;
  }

 private:
  void build_window();
  // Events wait here for the main thread, which hands them to the page many
  // in one script: a first watch of 150,000 pods is 150,000 events.
  void deliver_waiting_events();
  std::string take_events(std::uint64_t mark);
  void run_events(const std::string& script);

  AppOptions options_;
  boost::asio::io_context runtime_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::thread runtime_thread_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::mutex events_mutex_;
  std::deque<std::string> waiting_events_;
  std::uint64_t events_emitted_ = 0;
  bool delivery_posted_ = false;
};

}  // namespace lumavane::framework
