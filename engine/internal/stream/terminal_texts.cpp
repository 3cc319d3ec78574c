#include "stream/terminal_texts.hpp"

#include <fmt/format.h>

namespace lumavane::stream {

namespace {

std::string status_text(const char* colour, const std::string& message) {
  return fmt::format("\r\n\x1b[{}m{}\x1b[0m\r\n", colour, message);
}

}  // namespace

std::string connect_failed_text(const std::string& error) {
  return status_text("31", "[Lumavane] Failed to connect to cluster: " + error);
}

std::string trying_shell_text(const std::string& shell) {
  return status_text("36", "[Lumavane] Trying alternative shell: " + shell + "...");
}

std::string session_closed_text() { return status_text("32", "Session closed."); }

std::string session_terminated_text(const std::string& error) {
  return status_text("33", "Session terminated: " + error);
}

std::string no_shell_help_text(const std::string& container, const std::string& namespace_name,
                               const std::string& pod) {
  std::string out = "\r\n";
  out += fmt::format("\x1b[1;31m[Lumavane] No interactive shell found in container ({}).\x1b[0m\r\n", container);
  out += "\x1b[33m\u2139 Distroless or Minimal Container Image Detected:\x1b[0m\r\n";
  out += fmt::format("  Container '{}' has no /bin/sh, /bin/bash, or /bin/ash installed.\r\n", container);
  out += "  Distroless, scratch and minimal images ship without shells, for security.\r\n";
  out += "\r\n";
  out += "\x1b[36mRecommended Actions:\x1b[0m\r\n";
  out += "  \u2022 Switch to the \x1b[1mCommand Runner\x1b[0m tab above to execute binaries directly.\r\n";
  out += "  \u2022 Launch an ephemeral debug container:\r\n";
  out += fmt::format("      \x1b[32mkubectl debug -it -n {} {} --image=busybox --target={}\x1b[0m\r\n", namespace_name,
                     pod, container);
  out += "  \u2022 View runtime stdout/stderr logs in the \x1b[1mPod Logs\x1b[0m modal.\r\n";
  out += "\r\n";
  return out;
}

std::string distroless_detected_event() { return R"({"__lumavane_event":"distroless_detected"})"; }

}  // namespace lumavane::stream
