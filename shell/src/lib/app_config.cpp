/*
 * Supplies the application's fixed settings and builds the content-security policy for a page from
 * its script hashes. The build flag LUMAVANE_DEV_BUILD picks the start address at compile time.
 */
#include "app_config.hpp"

#include "origins.hpp"

namespace lumavane::shell {

const AppConfig& app_context() {
  // Built on the first call and constant afterwards, so callers may keep the reference.
  static const AppConfig config = [] {
    AppConfig c;
#ifdef LUMAVANE_DEV_BUILD
    c.development_build = true;
    c.start_url = development_start_url;
#else
    c.start_url = app_start_url;
#endif
    return c;
  }();
  return config;
}

std::string production_csp(std::span<const std::string_view> page_hashes) {
  std::string script_src = "script-src 'self' 'unsafe-inline'";
  // Each hash is appended as given and must bring its own single quotes, as in 'sha256-...'.
  for (auto hash : page_hashes) (script_src += ' ') += hash;
  // Only 127.0.0.1 reaches the engine's stream server; the name localhost is never admitted.
  return "default-src 'self'; "
         "img-src 'self' data: blob:; "
         "style-src 'self' 'unsafe-inline'; " +
         script_src +
         "; "
         "connect-src 'self' http://127.0.0.1:* ws://127.0.0.1:*; "
         "font-src 'self' data:; "
         "worker-src 'self' blob:; "
         "object-src 'none'; "
         "base-uri 'self'; "
         "form-action 'self'; "
         "frame-ancestors 'none'";
}

}  // namespace lumavane::shell
