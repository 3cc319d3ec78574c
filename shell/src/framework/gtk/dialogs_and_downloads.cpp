#include "parts.hpp"

#include <boost/json/array.hpp>

#include <memory>

namespace lumavane::framework {

namespace json = boost::json;

namespace {

std::string text_option(const json::object& options, const char* key) {
  const auto* value = options.if_contains(key);
  return value && value->is_string() ? std::string(value->get_string()) : std::string();
}

bool flag_option(const json::object& options, const char* key) {
  const auto* value = options.if_contains(key);
  return value && value->is_bool() && value->get_bool();
}

void add_filters(GtkFileChooser* chooser, const json::object& options) {
  const auto* filters = options.if_contains("filters");
  if (!filters || !filters->is_array()) return;
  for (const auto& entry : filters->get_array()) {
    if (!entry.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_option(entry.get_object(), "name").c_str());
    if (const auto* extensions = entry.get_object().if_contains("extensions"); extensions && extensions->is_array())
      for (const auto& extension : extensions->get_array())
        if (extension.is_string())
          gtk_file_filter_add_pattern(filter, ("*." + std::string(extension.get_string())).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

struct OpenRequest {
  std::shared_ptr<Responder> responder;
  bool multiple;
};

void on_open_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  assert_main_thread("file dialog answer");
  std::unique_ptr<OpenRequest> request(static_cast<OpenRequest*>(data));
  json::value answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    json::array paths;
    for (GSList* it = files; it; it = it->next) {
      paths.emplace_back(static_cast<const char*>(it->data));
      g_free(it->data);
    }
    g_slist_free(files);
    if (request->multiple) {
      answer = std::move(paths);
    } else if (!paths.empty()) {
      answer = paths.front();
    }
  }
  request->responder->resolve(std::move(answer));
  g_object_unref(dialog);
}

struct DownloadRequest {
  WebKitDownload* download;
};

void on_save_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  assert_main_thread("save dialog answer");
  std::unique_ptr<DownloadRequest> request(static_cast<DownloadRequest*>(data));
  if (response == GTK_RESPONSE_ACCEPT) {
    char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    webkit_download_set_allow_overwrite(request->download, TRUE);  // the chooser asked already
    webkit_download_set_destination(request->download, path);
    g_free(path);
  } else {
    webkit_download_cancel(request->download);
  }
  g_object_unref(request->download);
  g_object_unref(dialog);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer data) {
  assert_main_thread("download destination");
  auto& app = *static_cast<Application*>(data);
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      "Save File", app.window() ? GTK_WINDOW(app.window()) : nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  if (suggested_name && *suggested_name) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), suggested_name);
  if (const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD))
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), downloads);
  g_signal_connect(chooser, "response", G_CALLBACK(on_save_response),
                   new DownloadRequest{WEBKIT_DOWNLOAD(g_object_ref(download))});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  return TRUE;  // the destination is set once the user has chosen
}

// The page learns how each download ended, by the address it asked for, so
// that it can release that address and tell the user. WebKit reports a
// failure (a cancel included) and then "finished" as well.
const char* const kFailedMark = "lumavane-download-failed";

std::string requested_uri(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

void on_download_failed(WebKitDownload* download, GError* error, gpointer data) {
  g_object_set_data(G_OBJECT(download), kFailedMark, GINT_TO_POINTER(1));
  const bool cancelled = g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
  static_cast<Application*>(data)->emit(
      download_failed_event, json::object{{"uri", requested_uri(download)},
                                          {"error", error && error->message ? error->message : "download failed"},
                                          {"cancelled", cancelled}});
}

void on_download_finished(WebKitDownload* download, gpointer data) {
  if (g_object_get_data(G_OBJECT(download), kFailedMark)) return;
  const char* destination = webkit_download_get_destination(download);
  static_cast<Application*>(data)->emit(
      download_finished_event,
      json::object{{"uri", requested_uri(download)}, {"destination", destination ? destination : ""}});
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), data);
  g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), data);
}

}  // namespace

void open_file_dialog(Application& app, Invocation& call) {
  assert_main_thread("open_file_dialog");
  const auto* given = call.args.if_contains("options");
  const json::object options = given && given->is_object() ? given->get_object() : json::object{};
  const bool directory = flag_option(options, "directory");
  const bool multiple = flag_option(options, "multiple");
  std::string title = text_option(options, "title");
  if (title.empty()) title = directory ? "Choose a folder" : "Choose a file";

  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title.c_str(), app.window() ? GTK_WINDOW(app.window()) : nullptr,
      directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), multiple);
  if (const std::string start = text_option(options, "defaultPath"); !start.empty())
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start.c_str());
  add_filters(GTK_FILE_CHOOSER(chooser), options);
  g_signal_connect(chooser, "response", G_CALLBACK(on_open_response), (new OpenRequest{call.responder, multiple}));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void install_downloads(Application& app, WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &app);
}

}  // namespace lumavane::framework
