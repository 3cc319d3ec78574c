#include "cluster/pod_actions/exec_fallback.hpp"

#include <algorithm>
#include <array>
#include <sstream>
#include <string_view>

namespace lumavane::pod_actions {

namespace {

constexpr std::array<std::string_view, 8> kShellNames = {"/bin/sh",  "sh",  "/bin/bash", "bash",
                                                         "/bin/ash", "ash", "/bin/zsh",  "zsh"};

constexpr std::array<std::string_view, 6> kFallbackShells = {"/bin/sh", "/bin/bash", "bash", "/bin/ash", "ash", "sh"};

}  // namespace

const Command& default_exec_command() {
  static const Command command = {"/bin/sh", "-c", "echo 'Lumavane shell session active'; uname -a; uptime"};
  return command;
}

bool allows_shell_fallback(const Command& command) {
  if (command.size() < 3) return false;
  return std::find(kShellNames.begin(), kShellNames.end(), command[0]) != kShellNames.end();
}

std::vector<Command> shell_fallback_candidates(const Command& command) {
  std::vector<Command> out;
  if (command.size() < 3) return out;
  const std::string& script = command[2];
  for (auto shell : kFallbackShells) {
    if (shell == command[0]) continue;
    out.push_back({std::string(shell), "-c", script});
  }
  Command words;
  std::istringstream in(script);
  for (std::string word; in >> word;) words.push_back(word);
  if (!words.empty() && words[0] != command[0]) out.push_back(std::move(words));
  return out;
}

}  // namespace lumavane::pod_actions
