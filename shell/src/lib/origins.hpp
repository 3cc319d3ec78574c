#pragma once
// The page origins of the desktop program. The engine's stream server admits
// exactly these (besides requests without an Origin header).

#include <array>
#include <span>
#include <string_view>

namespace lumavane::shell {

// Scheme of the embedded interface, registered as secure and CORS-enabled.
inline constexpr std::string_view app_scheme = "lumavane";
// The window's own page.
inline constexpr std::string_view app_origin = "lumavane://localhost";
inline constexpr std::string_view app_start_url = "lumavane://localhost/";

// The interface's development server (development builds load it instead).
inline constexpr std::array<std::string_view, 2> development_origins{"http://localhost:3005", "http://127.0.0.1:3005"};
inline constexpr std::string_view development_start_url = "http://127.0.0.1:3005/";
// The variable of the engine's environment that names another port for the
// development server's origins (the development bridge serves on any port).
inline constexpr const char* development_port_variable = "LUMAVANE_DEV_SERVER_PORT";

inline constexpr std::array<std::string_view, 1> release_page_origins{app_origin};
inline constexpr std::array<std::string_view, 3> development_page_origins{app_origin, development_origins[0],
                                                                          development_origins[1]};

// Origins whose pages may call commands and be navigated to in this build.
inline constexpr std::span<const std::string_view> page_origins(bool development_build) {
  return development_build ? std::span<const std::string_view>(development_page_origins)
                           : std::span<const std::string_view>(release_page_origins);
}

}  // namespace lumavane::shell
