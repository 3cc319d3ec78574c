#pragma once
// Server-sent-event texts of the notification and log streams.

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

// A named event whose data is `json` (compact, one line).
std::string named_event(std::string_view name, std::string_view json);

// One log line as an unnamed event: "data: <line as a JSON string>\n\n",
// appended to `out`. Control characters and quotes are escaped, so a line
// never breaks the framing.
void append_log_line_event(std::string& out, std::string_view line);

// The first event of a log stream: {"container":...,"pod":...}.
std::string log_init_event(std::string_view container, std::string_view pod);
// The last event of a log stream.
inline constexpr std::string_view log_end_event = "event: end\ndata: {}\n\n";

}  // namespace lumavane::stream
