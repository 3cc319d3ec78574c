#pragma once
// The page origins the stream server trusts. The desktop program declares the
// origins its webview loads the interface from (shell/src/lib/origins.hpp);
// the engine cannot link the desktop program, so the list lives here too and
// a unit test keeps the two from drifting apart.

#include <array>
#include <string_view>

namespace lumavane::stream {

inline constexpr std::array<std::string_view, 4> allowedOrigins{
    // A request without an Origin header, or with an empty one.
    "",
    // The desktop webview: its custom scheme, and the http and https origins
    // of its local host name.
    "lumavane://localhost",
    "http://lumavane.localhost",
    "https://lumavane.localhost",
};

// The interface's development server on the loopback interface serves its
// pages from http://localhost:<port> and http://127.0.0.1:<port>. Its port is
// 3005 unless the development bridge, which may serve on any port, names its
// own in this variable of the engine's environment; then only that one.
inline constexpr std::string_view devServerPortVariable = "LUMAVANE_DEV_SERVER_PORT";
inline constexpr unsigned defaultDevServerPort = 3005;

// The port a value of the variable names: a whole number from 1 to 65535,
// else (unset, empty or anything else) the default.
unsigned devServerPortFrom(const char* value);

// Exact, case-sensitive membership after surrounding spaces are removed.
bool originAllowed(std::string_view origin, unsigned devServerPort);
// With the development server port of this process's environment, read once.
bool originAllowed(std::string_view origin);

// `text` without leading and trailing spaces and tabs.
std::string_view trim_spaces(std::string_view text);

}  // namespace lumavane::stream
