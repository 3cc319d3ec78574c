#include "diagnostics/program_lookup.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace lumavane::diagnostics {

namespace {

bool executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

bool program_found(const std::string& command, std::string_view path_env) {
  if (command.empty()) return false;
  if (command.find('/') != std::string::npos) return executable_file(command);
  while (!path_env.empty()) {
    const auto colon = path_env.find(':');
    const std::string_view dir = path_env.substr(0, colon);
    path_env = colon == std::string_view::npos ? std::string_view() : path_env.substr(colon + 1);
    if (dir.empty()) continue;
    std::string candidate(dir);
    if (candidate.back() != '/') candidate += '/';
    if (executable_file(candidate + command)) return true;
  }
  return false;
}

bool program_found(const std::string& command) {
  const char* path = std::getenv("PATH");
  return program_found(command, path ? std::string_view(path) : std::string_view());
}

}  // namespace lumavane::diagnostics
