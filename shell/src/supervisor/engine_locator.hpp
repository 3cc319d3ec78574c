#pragma once
// Where the engine executable is looked for.

#include "failure.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumavane::supervisor {

inline constexpr const char* engine_executable_name = "lumavane-engine";
inline constexpr const char* engine_override_variable = "LUMAVANE_ENGINE_BIN";

struct EngineSearch {
  // Value of LUMAVANE_ENGINE_BIN, when set.
  std::optional<std::string> override_path;
  // Directory of the running executable, when known.
  std::optional<std::filesystem::path> executable_dir;
  // Development builds also try engine/bin under the working directory and two
  // of its parents. Release builds never do: a folder the program happens to be
  // started from must not choose the program that gets every cluster credential.
  bool search_working_directory = false;
};

// The search of this build: the environment, the running executable, and the
// working-directory candidates only when built for development.
EngineSearch default_engine_search();

// Candidates in search order, as built (not normalised).
std::vector<std::string> engine_candidates(const EngineSearch& search);

// The first candidate that is a regular executable file, or the not-found text.
Result<std::string> find_engine_binary(const EngineSearch& search);

}  // namespace lumavane::supervisor
