#include "parts.hpp"

#include "framework/page_rules.hpp"
#include "framework/reply_store.hpp"

#include <libsoup/soup.h>

namespace lumavane::framework {

namespace {

void fail_request(WebKitURISchemeRequest* request, const char* why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Answers `request` with `body`, which WebKit reads from where it lies.
void respond(WebKitURISchemeRequest* request, std::string body, const std::string& mime, const std::string& policy) {
  auto* owned = new std::string(std::move(body));
  const gsize size = owned->size();
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), size, [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);

  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  if (!policy.empty()) soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  assert_main_thread("asset scheme");
  auto& app = *static_cast<Application*>(data);
  const auto& options = app.options();
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri || origin_of(uri) != options.scheme_origin) return fail_request(request, "unknown host");

  const char* path = webkit_uri_scheme_request_get_path(request);
  if (auto reply = take_reply(path ? path : "")) return respond(request, std::move(*reply), "application/json", {});
  const EmbeddedFile* file = find_asset(options.files, percent_decode(path && *path ? path : "/"));
  if (!file) return fail_request(request, "not found");
  auto body = decompress(*file);
  if (!body) return fail_request(request, "corrupt embedded file");
  const std::string policy = file->mime.starts_with("text/html") && options.html_policy
                                 ? options.html_policy(file->script_hashes)
                                 : std::string();
  respond(request, std::move(*body), std::string(file->mime), policy);
}

}  // namespace

void install_asset_scheme(Application& app, WebKitWebContext* context) {
  const std::string& scheme = app.options().scheme;
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, &app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace lumavane::framework
