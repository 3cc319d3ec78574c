#pragma once
// The page origins the stream server trusts. The desktop program declares the
// origins its webview loads the interface from (shell/src/lib/origins.hpp);
// the engine cannot link the desktop program, so the list lives here too and
// a unit test keeps the two from drifting apart.

#include <array>
#include <string_view>

namespace lumavane::stream {

inline constexpr std::array<std::string_view, 6> allowedOrigins{
    // A request without an Origin header, or with an empty one.
    "",
    // The desktop webview: its custom scheme, and the http and https origins
    // of its local host name.
    "lumavane://localhost",
    "http://lumavane.localhost",
    "https://lumavane.localhost",
    // The interface's development server on the loopback interface.
    "http://localhost:3005",
    "http://127.0.0.1:3005",
};

// Exact, case-sensitive membership after surrounding spaces are removed.
bool originAllowed(std::string_view origin);

// `text` without leading and trailing spaces and tabs.
std::string_view trim_spaces(std::string_view text);

}  // namespace lumavane::stream
