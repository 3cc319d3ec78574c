#pragma once
// Server-sent-event texts of the notification stream.

#include <string>
#include <string_view>

namespace lumavane::stream {

// The first event of every notification stream.
inline constexpr std::string_view connected_event = "event: connected\ndata: {\"status\":\"streaming\"}\n\n";
// A comment line that keeps idle connections (and proxies) from timing out.
inline constexpr std::string_view heartbeat_comment = ": heartbeat\n\n";

// The method with every "." replaced by ":" ("pods.changed" -> "pods:changed").
std::string event_name(std::string_view method);

// "event: <name>\ndata: <json>\n\n"; `json` is compact, so it is one line.
std::string event_message(std::string_view method, std::string_view json);

}  // namespace lumavane::stream
