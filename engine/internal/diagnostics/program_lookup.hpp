#pragma once
// Finding a program as a shell does: a name holding "/" is tested as it
// stands, a bare name in each directory of a PATH text. It must be an
// existing executable regular file.

#include <string>
#include <string_view>

namespace lumavane::diagnostics {

// Empty PATH entries are skipped: a plugin found only in the working
// directory would not be what the client runs.
bool program_found(const std::string& command, std::string_view path_env);
// The same with the engine's own PATH.
bool program_found(const std::string& command);

}  // namespace lumavane::diagnostics
