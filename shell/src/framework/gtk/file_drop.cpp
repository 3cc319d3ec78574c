/*
 * Turns GTK's drag signals on the application's view into enter, over, drop and leave events.
 * Paths arrive through the data signal, and nothing is emitted until a non-empty list has come, so
 * a drag without files goes unreported. The handlers share one DropState attached to the view,
 * whose inside flag marks a drag already announced. They take no lock, since GTK runs them all on
 * the main thread.
 */
#include "parts.hpp"

#include <boost/json/array.hpp>

namespace lumavane::framework {

namespace json = boost::json;

namespace {

// GTK reports a leave right before every drop; the leave is held back for one
// main-loop turn so that a drop cancels it.
struct DropState {
  Application* app = nullptr;
  bool inside = false;
  json::array paths;
  guint pending_leave = 0;
  double x = 0, y = 0;

  void emit(const char* type, bool with_paths) {
    json::object payload{{"type", type}, {"position", json::object{{"x", x}, {"y", y}}}};
    if (with_paths) payload.emplace("paths", paths);
    app->emit(drag_drop_event, payload);
  }
};

void on_data_received(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* data, guint, guint,
                      gpointer user) {
  auto& state = *static_cast<DropState*>(user);
  json::array paths;
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** uri = uris; *uri; ++uri) {
      // A URI that is not a file: URI yields null and is skipped, so a drag of web links alone
      // leaves the list empty.
      if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
        paths.emplace_back(path);
        g_free(path);
      }
    }
    g_strfreev(uris);
  }
  if (paths.empty()) return;
  state.paths = std::move(paths);
  state.x = x;
  state.y = y;
  // Data that comes again during the same drag refreshes the paths and position without a second
  // enter.
  if (!state.inside) {
    state.inside = true;
    state.emit("enter", true);
  }
}

gboolean on_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer user) {
  auto& state = *static_cast<DropState*>(user);
  state.x = x;
  state.y = y;
  if (state.inside) state.emit("over", false);
  return FALSE;  // WebKit goes on with the page's own drag events
}

gboolean emit_leave(gpointer user) {
  auto& state = *static_cast<DropState*>(user);
  // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten here; on_drop or the
  // state's destructor callback would otherwise remove a dead source.
  state.pending_leave = 0;
  if (state.inside) state.emit("leave", false);
  state.inside = false;
  state.paths.clear();
  return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer user) {
  auto& state = *static_cast<DropState*>(user);
  if (!state.pending_leave) state.pending_leave = g_idle_add(emit_leave, user);
}

gboolean on_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer user) {
  auto& state = *static_cast<DropState*>(user);
  // Must come before the emit below: emit_leave would reset inside and the paths, and the drop
  // needs both.
  if (state.pending_leave) {
    g_source_remove(state.pending_leave);
    state.pending_leave = 0;
  }
  state.x = x;
  state.y = y;
  if (state.inside) state.emit("drop", true);
  state.inside = false;
  state.paths.clear();
  return FALSE;
}

}  // namespace

void install_file_drop(Application& app) {
  auto* state = new DropState();
  state->app = &app;
  GObject* view = G_OBJECT(app.view());
  // The view owns the state. A queued emit_leave holds the raw pointer, so it is removed before
  // the delete.
  g_object_set_data_full(view, "lumavane-drop-state", state, [](gpointer data) {
    auto* s = static_cast<DropState*>(data);
    if (s->pending_leave) g_source_remove(s->pending_leave);
    delete s;
  });
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data_received), state);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), state);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), state);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), state);
}

}  // namespace lumavane::framework
