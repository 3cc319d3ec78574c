#pragma once
// The bridge answers only pages of its own loopback origins: a Host header
// naming anything else (DNS rebinding) or an Origin of another site is refused.

#include <string_view>

namespace lumavane::bridge {

// "127.0.0.1:<port>" or "localhost:<port>" (the name in any case).
bool is_loopback_host(std::string_view host, unsigned short port);

// No Origin at all, or "http://127.0.0.1:<port>" / "http://localhost:<port>".
bool is_allowed_origin(std::string_view origin, bool present, unsigned short port);

}  // namespace lumavane::bridge
