#pragma once
// The texts a terminal sends between sessions, as text frames.

#include <string>

namespace lumavane::stream {

std::string connect_failed_text(const std::string& error);
std::string trying_shell_text(const std::string& shell);
std::string session_closed_text();
std::string session_terminated_text(const std::string& error);
// Sent when no shell exists in the container, then the event below.
std::string no_shell_help_text(const std::string& container, const std::string& namespace_name, const std::string& pod);
std::string distroless_detected_event();

}  // namespace lumavane::stream
