#pragma once
// The pieces the window is built from, one file each.

#include "application.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace lumavane::framework {

// Serves the embedded files under the application's scheme.
void install_asset_scheme(Application& app, WebKitWebContext* context);

// The page's script API and the command channel behind it.
void install_script_bridge(Application& app, WebKitUserContentManager* content);

// Saves downloads where the user chooses and reports how each ended, as
// "lumavane://download-finished" {uri, destination} and
// "lumavane://download-failed" {uri, error, cancelled} events.
void install_downloads(Application& app, WebKitWebContext* context);

// Reports files dragged onto the window as "lumavane://drag-drop" events.
void install_file_drop(Application& app);

// plugin:dialog|open
void open_file_dialog(Application& app, Invocation& call);

// The 32 x 32 window icon.
GdkPixbuf* make_window_icon();

inline constexpr const char* drag_drop_event = "lumavane://drag-drop";
inline constexpr const char* download_finished_event = "lumavane://download-finished";
inline constexpr const char* download_failed_event = "lumavane://download-failed";

}  // namespace lumavane::framework
